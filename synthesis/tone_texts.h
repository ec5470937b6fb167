#pragma once

// The rules that turn the texts of a tone, as a user typed them, into the
// ToneParameters of one synthesis. The window and the command line both read
// their inputs through here, so the same texts give the same samples.

#include <cstdint>
#include <string>

#include "synthesis/signal_buffer.h"
#include "synthesis/signal_format.h"
#include "synthesis/tone_parameters.h"
#include "synthesis/waveform.h"

namespace sonavel {

enum class ToneMode { kConstant, kSweep };

struct ToneTexts {
  std::string level = "0";  // amplitude in dB relative to full scale, a real number
  ToneMode mode = ToneMode::kConstant;
  std::string frequency = "1000";        // constant tone: both f0 and f1
  std::string initialFrequency = "100";  // sweep: f0
  std::string finalFrequency = "10000";  // sweep: f1
  std::string duration = "1";            // whole seconds
  Waveform waveform = Waveform::kSine;
};

// Reads the texts in this order: the level, turned into the gain at once (so a
// level whose gain cannot be held is the error even when another text is
// faulty); the duration; then the frequency twice (constant tone) or the
// initial and final frequencies (sweep). The sample count is the duration
// times the sample rate of `format`, the format the signal is made in.
// Frequencies and the duration are strict whole numbers; the level is read by
// ReadRealNumber and never rejected as a text.
// Throws Error("'<text>' is not a valid integer value") and the errors of
// GainOf.
ToneParameters ReadToneTexts(const ToneTexts& texts,
                             const SignalFormat& format = kDefaultSignalFormat);

// Seconds × the sample rate as a 32-bit product that wraps, as any whole
// number of seconds can be typed.
std::int32_t SampleCountOf(std::int32_t seconds, int sampleRate);

// The longest duration, in whole seconds, whose samples in `format` fit one
// SignalBuffer.
constexpr std::int32_t MaxDurationSeconds(const SignalFormat& format) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(SignalBuffer::kMaxSize) /
                                   format.BytesPerSecond());
}

}  // namespace sonavel
