#pragma once

// The rules that turn the texts of a tone, as a user typed them, into the
// SignalDefinition of one synthesis. The window and the command line both read
// their inputs through here, so the same texts give the same samples.

#include <cstdint>
#include <string>

#include "signal/channel_map.h"
#include "signal/signal_buffer.h"
#include "signal/signal_definition.h"
#include "signal/signal_format.h"
#include "signal/waveform.h"

namespace sonavel {

enum class ToneMode { kConstant, kSweep };

struct ToneTexts {
  std::string level = "0";  // amplitude in dB relative to full scale
  // The command line's levels are real numbers it has checked; the window's
  // are whole decibels, read by WholeLevelOf.
  bool levelDecimals = false;
  ToneMode mode = ToneMode::kConstant;
  std::string frequency = "1000";        // constant tone: both f0 and f1
  std::string initialFrequency = "100";  // sweep: f0
  std::string finalFrequency = "10000";  // sweep: f1
  std::string duration = "1";            // seconds
  // The command line's durations may have up to three decimals; the window's
  // are whole seconds, as they always were.
  bool durationDecimals = false;
  Waveform waveform = Waveform::kSine;
  // The command line's brown noise: a noise of the white waveform made
  // brown (noise.h).
  bool brown = false;
  // The format: a rate of kSampleRates, an encoding key of kEncodings, and the
  // channels (whose count the format takes).
  std::string rate = "44100";
  std::string bits = "16";
  ChannelMap channel = ChannelMap::Mono();
  // Sweep: the exponential law, and its synchronised form.
  bool logarithmic = false;
  bool synchronised = false;
  // Noise: the seed (a whole number, 0 to 2^64 - 1) and the band "LO:HI" in
  // hertz, empty for none.
  std::string seed = "1";
  std::string band;
  // The raised-cosine fade at each end, in whole milliseconds.
  std::string fade = "0";
};

// The format the texts ask for: their rate, encoding and channel count.
// Throws Error("'<text>' is not a valid integer value") for a rate or
// encoding that is not one of the lists.
SignalFormat ReadSignalFormat(const ToneTexts& texts);

// The whole levels the window offers, in dB.
inline constexpr std::int32_t kLowestWholeLevel = -100;
inline constexpr std::int32_t kHighestWholeLevel = 0;

// The whole level a text of the window's Amplitude stands for: a strict whole
// number ("$FFFFFFFA" is -6), else the number the text starts with
// (ReadLeadingRealNumber), with its sign, rounded to a whole
// decibel toward the quieter level and kept within kLowestWholeLevel to
// kHighestWholeLevel; 0 for a text that starts with no number. "-3.5" gives
// -4, "-13.3" -14, "-20dB" -20, "-100.9" -100, "1e1" 0. Leaving the field and
// a synthesis read it alike. Never throws.
std::int32_t WholeLevelOf(const std::string& text);

// Reads the texts in this order: the level, turned into the gain at once (so a
// level whose gain cannot be held is the error even when another text is
// faulty); the duration; then the frequency twice (constant tone) or the
// initial and final frequencies (sweep). The sample count is the duration
// times the sample rate of `format`, the format the signal is made in: a
// whole number of seconds as it always was (a product that wraps in 32
// bits), or with durationDecimals also a duration with decimals, rounded to
// the nearest sample (see SampleCountOfText); a synchronised sweep's is then
// SynchronisedSweepSamples of it. Frequencies are strict whole numbers; the level is
// read by WholeLevelOf, or with levelDecimals by ReadRealNumber, and never rejected as a text
// (GainOf makes no level louder than 0 dB). Then the channel, the law (logarithmic only
// for a sweep), the seed, the band and the fade (its samples: ms·rate/1000 rounded to the nearest,
// at most half the signal). Throws Error("'<text>' is not a valid integer value") and the errors of
// GainOf.
SignalDefinition ReadToneTexts(const ToneTexts& texts,
                               const SignalFormat& format = kDefaultSignalFormat);

// Seconds × the sample rate as a 32-bit product that wraps, as any whole
// number of seconds can be typed.
std::int32_t SampleCountOf(std::int32_t seconds, int sampleRate);

// The samples of a duration text: a strict whole number as SampleCountOf
// takes it, or digits, "." and one to three decimals (d seconds), giving
// d·rate rounded to the nearest whole sample (an exact decimal product; a
// half rounds up). Throws Error("'<text>' is not a valid integer value")
// for any other text or a count past the 32-bit range.
std::int32_t SampleCountOfText(const std::string& duration, int sampleRate);

// The longest duration, in whole seconds, whose samples in `format` fit one
// SignalBuffer.
constexpr std::int32_t MaxDurationSeconds(const SignalFormat& format) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(SignalBuffer::kMaxSize) /
                                   format.BytesPerSecond());
}

}  // namespace sonavel
