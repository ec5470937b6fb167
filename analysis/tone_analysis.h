#pragma once

// The steady tone of one channel: its frequency, its harmonic distortion and
// what else it carries.

#include <optional>
#include <span>

namespace sonavel::analysis {

// Harmonics 2 to this count towards THD.
inline constexpr int kLastHarmonic = 10;

struct ToneMeasurement {
  double frequency = 0;  // Hz
  double amplitude = 0;  // of the fundamental, relative to full scale
  // Ratios of RMS values to the fundamental's. THD: harmonics 2 to 10 that lie
  // below half the rate, none when none does. THD+N: all but the fundamental
  // and DC.
  std::optional<double> thd;
  double thdPlusNoise = 0;
  // The RMS of what the fundamental, its harmonics and DC leave, relative to
  // full scale.
  double noise = 0;
};

// Measures the tone of `x` at `rate` Hz. None when there is no steady tone:
// fewer than 64 samples, silence, or no sine whose power stands 1 dB above
// all the rest of the signal's AC power (two tones of about one level are a
// mixture, not a tone).
std::optional<ToneMeasurement> MeasureTone(std::span<const double> x, double rate);

}  // namespace sonavel::analysis
