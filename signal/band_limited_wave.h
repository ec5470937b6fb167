#pragma once

// The square and triangle waves without aliases: the sums of their odd
// harmonics below half the rate, exactly, at a whole-hertz frequency f.
//
// Sample j (from 0; sample m of the signal is j = (m - 1) mod P) is
//   square:    s_j = Σ sin(2π·(k·f·j mod rate)/rate) / k,
//   triangle:  s_j = Σ (-1)^((k-1)/2) · sin(2π·(k·f·j mod rate)/rate) / k²,
// over the odd k with k·f below rate/2, summed from k = 1 up in x87 extended
// precision; then v_j = s_j / S, S the largest |s| over the period, so that
// the largest sample is the level's peak (the square's ripple, the Gibbs
// overshoot, would otherwise pass it). The period is rate/gcd(rate, f)
// samples (periodic_source.h gives the rounding). Both start at phase 0, in
// step with the sine of the same frequency.

#include <cstdint>
#include <vector>

namespace sonavel {

enum class BandLimitedShape { kSquare, kTriangle };

struct BandLimitedWave {
  BandLimitedShape shape;
  std::int32_t frequency;  // f, hertz, 1 .. rate/2 - 1
};

// The period's values at `rate`.
std::vector<long double> BandLimitedPeriod(const BandLimitedWave& wave, int rate);

// The harmonics summed: the odd k with k·f < rate/2.
std::int64_t HarmonicsOf(const BandLimitedWave& wave, int rate);

// The sines a period takes to make, and the most the command line makes
// (under a second's work): a wave of a few hertz, or of a frequency that
// shares no factor with the rate, takes more.
std::int64_t BandLimitedWork(const BandLimitedWave& wave, int rate);
inline constexpr std::int64_t kMostBandLimitedWork = std::int64_t{1} << 28;

}  // namespace sonavel
