#pragma once

// The steady tone of one channel: its frequency, its harmonic distortion and
// what else it carries, in the band and through the weighting asked for.

#include <optional>
#include <span>

#include "analysis/weighting.h"

namespace sonavel::analysis {

// Harmonics 2 to this count towards THD.
inline constexpr int kLastHarmonic = 10;

// A tone this close to -60 dBFS measures the dynamic range, in dB.
inline constexpr double kDynamicRangeLevel = -60, kDynamicRangeReach = 3;

struct ToneMeasurement {
  double frequency = 0;  // Hz
  double amplitude = 0;  // of the fundamental, relative to full scale
  // Ratios of RMS values to the fundamental's. THD: harmonics 2 to 10 that lie
  // below half the rate, none when none does. THD+N: everything but the
  // fundamental and DC in `band`, through its weighting.
  std::optional<double> thd;
  double thdPlusNoise = 0;
  // The band THD+N, SNR, SINAD and the dynamic range were read in: the one
  // asked for, its top no higher than half the rate.
  NoiseBand band;
  // The RMS of what the fundamental, its harmonics and DC leave, relative to
  // full scale, at every frequency.
  double noise = 0;
  // In `band`, relative to full scale: the RMS of that noise, and of the
  // noise with the harmonics (noise and distortion).
  double bandNoise = 0, bandNoiseAndDistortion = 0;
  // Ratios of RMS values, by the analysers' standard method: SNR is a
  // full-scale sine's over `bandNoise`; SINAD the fundamental's with the
  // noise and distortion over the noise and distortion alone; the dynamic
  // range a full-scale sine's over `bandNoiseAndDistortion`, measured with a
  // tone at -60 dBFS (none for a tone more than 3 dB away from it).
  double snr = 0, sinad = 0;
  std::optional<double> dynamicRange;
};

// Measures the tone of `x` at `rate` Hz, its noise in `band`. None when there
// is no steady tone: fewer than 64 samples, silence, or no sine whose power
// stands 1 dB above all the rest of the signal's AC power (two tones of about
// one level are a mixture, not a tone).
std::optional<ToneMeasurement> MeasureTone(std::span<const double> x, double rate,
                                           const NoiseBand& band = {});

}  // namespace sonavel::analysis
