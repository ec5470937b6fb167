#include "signal/looped_tone.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace sonavel {

std::int32_t WholeCycleSamples(std::int32_t frequency, int rate, std::int32_t asked) {
  if (frequency <= 0 || rate <= 0) return asked;
  const std::int64_t unit = rate / std::gcd<std::int64_t, std::int64_t>(frequency, rate);
  const std::int64_t units = std::max<std::int64_t>(1, (2LL * asked + unit) / (2 * unit));
  return static_cast<std::int32_t>(std::min<std::int64_t>(units * unit, INT32_MAX / unit * unit));
}

std::int64_t CyclesIn(std::int32_t frequency, int rate, std::int32_t samples) {
  return static_cast<std::int64_t>(frequency) * samples / rate;
}

}  // namespace sonavel
