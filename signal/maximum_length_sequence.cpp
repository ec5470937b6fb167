#include "signal/maximum_length_sequence.h"

#include <bit>

namespace sonavel {

std::vector<long double> MlsPeriodOf(int order) {
  std::uint32_t mask = 0;  // bit t - 1 holds s_t
  for (const int tap : kMlsTaps[static_cast<std::size_t>(order - kLowestMlsOrder)].taps)
    if (tap > 0) mask |= 1U << (tap - 1);
  const std::uint32_t all = (1U << order) - 1;
  std::uint32_t state = all;
  std::vector<long double> values(static_cast<std::size_t>(MlsPeriod(order)));
  for (long double& v : values) {
    v = (state >> (order - 1)) & 1U ? 1.0L : -1.0L;
    const std::uint32_t feedback = std::popcount(state & mask) & 1U;
    state = ((state << 1) | feedback) & all;
  }
  return values;
}

}  // namespace sonavel
