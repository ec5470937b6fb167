#include "signal/gain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "signal/error.h"
#include "signal/held_real.h"
#include "signal/runtime_math.h"

namespace sonavel {
namespace {

constexpr long double kDecibelFactor = 0.05L;

long double CheckedFinite(long double value) {
  if (std::isinf(value)) throw Error(kFloatingPointOverflow);
  return value;
}

long double IntegerPower(long double base, std::int64_t exponent) {
  std::uint64_t remaining = exponent < 0 ? -exponent : exponent;
  long double result = 1.0L;
  long double square = base;
  for (;;) {
    if (remaining & 1U) result = CheckedFinite(result * square);
    remaining >>= 1;
    if (remaining == 0) break;
    square *= square;  // may run to infinity; only a product that uses it counts
  }
  return exponent < 0 ? 1.0L / result : result;
}

}  // namespace

long double Power(long double base, long double exponent) {
  if (exponent == 0.0L) return 1.0L;
  if (std::fabs(exponent) <= 2147483647.0L && exponent == std::trunc(exponent)) {
    return IntegerPower(base, static_cast<std::int64_t>(exponent));
  }
  return CheckedFinite(x87::Exp(exponent * x87::Ln(base)));
}

long double GainOf(long double levelInDecibels) {
  // Above 0 dB the samples would pass full scale and wrap: 0 dB is the most.
  const long double level = std::min(HoldReal(levelInDecibels), 0.0L);
  return HoldReal(Power(10.0L, level * kDecibelFactor));
}

}  // namespace sonavel
