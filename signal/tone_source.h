#pragma once

// The tones: a sine, square or triangular wave at a constant frequency or
// swept under a law (sweep_law.h). Their samples are defined in
// exact_sample.h and computed by it and by fast_samples.h.

#include <cstdint>
#include <memory>

#include "signal/signal_format.h"
#include "signal/source_samples.h"
#include "signal/sweep_law.h"
#include "signal/waveform.h"

namespace sonavel {

struct SignalDefinition;

struct ToneSource {
  std::int32_t StartFrequency = 0;  // f0, hertz
  std::int32_t FinalFrequency = 0;  // f1, hertz; equal to f0 for a constant tone
  // One of the tones of kWaveforms; one naming no waveform gives no samples.
  sonavel::Waveform Waveform = sonavel::Waveform::kSine;
  SweepLaw Law = SweepLaw::kLinear;
  constexpr bool operator==(const ToneSource&) const = default;
};

// The source's contract (source_samples.h).
Waveform WaveformOf(const ToneSource& tone);
bool MakesSamples(const ToneSource& tone);
void CheckSource(const ToneSource& tone, const SignalDefinition& signal,
                 const SignalFormat& format);
void CheckLevel(const ToneSource& tone, const SignalDefinition& signal, const SignalFormat& format);
std::unique_ptr<SourceSamples> MakeSamples(const ToneSource& tone, const SignalDefinition& signal,
                                           const SignalFormat& format, SynthesisPath path);

// True for a tone whose frequency does not move (f0 = f1, either law).
constexpr bool IsConstant(const ToneSource& tone) {
  return tone.StartFrequency == tone.FinalFrequency;
}

}  // namespace sonavel
