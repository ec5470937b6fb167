#pragma once

// A looped constant tone repeats without a seam only when its samples hold a
// whole number of its cycles: f·N/rate whole, so N a multiple of
// rate/gcd(f, rate) (at most one second).

#include <cstdint>

namespace sonavel {

// The samples of a looped constant tone of `frequency` hertz asked to last
// `asked` samples at `rate`: the multiple of rate/gcd(frequency, rate)
// nearest `asked` (a half rounds up), at least one. `asked` itself for a
// frequency or rate of 0 or less.
std::int32_t WholeCycleSamples(std::int32_t frequency, int rate, std::int32_t asked);

// The cycles `samples` samples of the tone hold: frequency·samples/rate.
std::int64_t CyclesIn(std::int32_t frequency, int rate, std::int32_t samples);

}  // namespace sonavel
