#pragma once

// The noises: white and pink, from a seed, optionally limited to a band.
// Their values are defined in noise.h.

#include <cstdint>
#include <memory>

#include "signal/signal_format.h"
#include "signal/source_samples.h"
#include "signal/waveform.h"

namespace sonavel {

struct SignalDefinition;

// Brown noise (-6 dB per octave) is the command line's alone: no waveform of
// the window's list names it.
enum class NoiseColour { kWhite, kPink, kBrown };

struct NoiseSource {
  NoiseColour Colour = NoiseColour::kWhite;
  // The seed of the random sequence.
  std::uint64_t Seed = 1;
  // The band the noise is limited to, in hertz (BandLow < BandHigh; 0 and 0
  // for none).
  std::int32_t BandLow = 0;
  std::int32_t BandHigh = 0;
  constexpr bool operator==(const NoiseSource&) const = default;
};

// The source's contract (source_samples.h). A noise's gain is the factor
// of its RMS level.
Waveform WaveformOf(const NoiseSource& noise);
bool MakesSamples(const NoiseSource& noise);
void CheckSource(const NoiseSource& noise, const SignalDefinition& signal,
                 const SignalFormat& format);
void CheckLevel(const NoiseSource& noise, const SignalDefinition& signal,
                const SignalFormat& format);
std::unique_ptr<SourceSamples> MakeSamples(const NoiseSource& noise, const SignalDefinition& signal,
                                           const SignalFormat& format, SynthesisPath path);

}  // namespace sonavel
