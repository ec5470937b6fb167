#pragma once

// The polarity pulse: a short asymmetric pulse, a tall positive lobe and a
// low negative one four times as long, of no DC, twice a second, whose sign
// an analysis recognises after any gain and delay (analysis/polarity.h).
//
// With L = rate/1000 (whole samples, 1 ms or a little less) and the period
// P = rate/2 samples, sample j (from 0; sample m is j = (m - 1) mod P) is
//   v_j =  sin²(π·j/L)               for 0 <= j < L,
//   v_j = -sin²(π·(j - L)/(4L)) / 4  for L <= j < 5L,
//   v_j =  0                          after,
// so the lobes' sums cancel exactly (each is L/2 of the positive one's
// height). The level is the positive lobe's peak (periodic_source.h gives the
// rounding).

#include <cstdint>
#include <vector>

namespace sonavel {

// L and P at `rate`.
constexpr std::int64_t PolarityLobeSamples(int rate) {
  return rate / 1000;
}
constexpr std::int64_t PolarityPeriodSamples(int rate) {
  return rate / 2;
}

// The first 5L values of the period: the pulse alone.
std::vector<long double> PolarityPulseShape(int rate);

// One period at `rate` (at least 2000 Hz, so that L >= 2).
std::vector<long double> PolarityPulsePeriod(int rate);

}  // namespace sonavel
