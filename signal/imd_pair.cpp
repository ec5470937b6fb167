#include "signal/imd_pair.h"

#include <numeric>

#include "signal/turn_sine.h"

namespace sonavel {

std::string ImdPairProblem(const ImdPair& pair, int rate) {
  for (const std::int32_t f : {pair.low, pair.high}) {
    if (f < 1 || 2LL * f >= rate)
      return "a tone of " + std::to_string(f) + " Hz is not between 1 Hz and half the rate (" +
             std::to_string(rate / 2) + " Hz)";
  }
  if (pair.low == pair.high) return "the two tones must differ";
  if (pair.ratioThousandths < 1) return "the ratio must be above 0";
  return "";
}

std::vector<long double> ImdPairPeriod(const ImdPair& pair, int rate) {
  const std::int64_t period = rate / std::gcd(std::gcd(rate, pair.low), pair.high);
  const SineTable sine(rate);
  const long double ratio = static_cast<long double>(pair.ratioThousandths) / 1000.0L;
  const long double sum = ratio + 1.0L;
  std::vector<long double> values(static_cast<std::size_t>(period));
  std::int64_t low = 0;
  std::int64_t high = 0;
  for (long double& v : values) {
    v = (ratio * sine.Value(low) + sine.Value(high)) / sum;
    low = (low + pair.low) % rate;
    high = (high + pair.high) % rate;
  }
  return values;
}

}  // namespace sonavel
