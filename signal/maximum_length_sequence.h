#pragma once

// The maximum-length sequence of order n (10 to 20), for impulse responses:
// a period of 2^n - 1 samples of ±1 whose circular autocorrelation is
// 2^n - 1 at lag 0 and -1 at every other lag.
//
// A shift register of n bits s_1 .. s_n, all ones at first, steps once a
// sample: its output is s_n, then every bit moves up one place (s_n is
// dropped) and s_1 becomes the exclusive or of the bits at the taps of the
// primitive polynomial of kMlsTaps. Sample j (from 0) is +1 for an output of
// 1 and -1 for 0, so the first sample is +1; the level is that value's peak
// (periodic_source.h gives the rounding).

#include <array>
#include <cstdint>
#include <vector>

namespace sonavel {

inline constexpr int kLowestMlsOrder = 10;
inline constexpr int kHighestMlsOrder = 20;

// The taps t of x^n + Σ x^t + 1, listed with n, for n = 10 .. 20.
struct MlsTaps {
  int order;
  std::array<int, 4> taps;  // 0 for none
};
inline constexpr std::array<MlsTaps, 11> kMlsTaps{{
    {10, {10, 7, 0, 0}},
    {11, {11, 9, 0, 0}},
    {12, {12, 6, 4, 1}},
    {13, {13, 4, 3, 1}},
    {14, {14, 5, 3, 1}},
    {15, {15, 14, 0, 0}},
    {16, {16, 15, 13, 4}},
    {17, {17, 14, 0, 0}},
    {18, {18, 11, 0, 0}},
    {19, {19, 6, 2, 1}},
    {20, {20, 17, 0, 0}},
}};

// 2^order - 1.
constexpr std::int64_t MlsPeriod(int order) {
  return (std::int64_t{1} << order) - 1;
}

// One period of the sequence of `order` (kLowestMlsOrder .. kHighestMlsOrder).
std::vector<long double> MlsPeriodOf(int order);

}  // namespace sonavel
