#pragma once

// A signal as a value: what each sample is (its source), how many there are,
// at which level, under which envelope, on which channels. The window and
// the command line read one from the user's texts (texts/tone_texts.h); the
// synthesis (generate_signal.h) makes its samples.

#include <cstdint>
#include <memory>
#include <variant>

#include "signal/channel_map.h"
#include "signal/envelope.h"
#include "signal/noise_source.h"
#include "signal/periodic_source.h"
#include "signal/signal_format.h"
#include "signal/source_samples.h"
#include "signal/tone_source.h"
#include "signal/waveform.h"

namespace sonavel {

// One alternative for each kind of signal (source_samples.h says what each
// provides).
using SampleSource = std::variant<ToneSource, NoiseSource, PeriodicSource>;

// The format of a signal is the buffer's (signal_format.h), whose channel
// count must be Channels.Count(). The defaults give the one-channel tones as
// they have always been.
struct SignalDefinition {
  SampleSource Source = ToneSource{};
  std::int32_t SampleCount = 0;  // N: the duration times the sample rate
  long double Gain = 1.0L;       // A, a held real made by GainOf
  sonavel::Envelope Envelope = {};
  ChannelMap Channels = ChannelMap::Mono();
  // The signal plays on each sounding channel in turn, one turn of N samples
  // after the other, in the order of the channels, instead of on all at once.
  bool Walk = false;
  // The signal is played looped: a noise is then made periodic in its N
  // samples (noise.h), so that every pass is the same and seamless.
  bool Looped = false;
  // The levels the caller offers: whole decibels (the window), or tenths (a
  // noise that would clip names the highest level that does not in these).
  bool LevelsInWholeDecibels = false;
};

// The channels that take a turn in a walk, in order (each one sounding
// channel); the one map itself without a walk.
int TurnCount(const SignalDefinition& signal);

// The channel index of walk turn `turn` (0-based).
int TurnChannel(const SignalDefinition& signal, int turn);

// The frames of the whole signal: N, times the turns of a walk.
std::int64_t FrameCountOf(const SignalDefinition& signal);

// The source's contract, through the variant.
Waveform WaveformOf(const SignalDefinition& signal);
bool IsNoise(const SignalDefinition& signal);
bool MakesSamples(const SignalDefinition& signal);
void CheckSource(const SignalDefinition& signal, const SignalFormat& format);
void CheckLevel(const SignalDefinition& signal, const SignalFormat& format);
std::unique_ptr<SourceSamples> MakeSamples(const SignalDefinition& signal,
                                           const SignalFormat& format, SynthesisPath path);

// The source a waveform of kWaveforms names: a tone from f0 to f1 under
// `law`, or a noise of its colour (seed 1, no band), for which the
// frequencies and the law mean nothing.
SampleSource SourceOf(Waveform waveform, std::int32_t f0 = 0, std::int32_t f1 = 0,
                      SweepLaw law = SweepLaw::kLinear);

// The tone of a signal, or null for another kind.
inline const ToneSource* ToneOf(const SignalDefinition& signal) {
  return std::get_if<ToneSource>(&signal.Source);
}

}  // namespace sonavel
