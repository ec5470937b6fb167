#include "signal/turn_sine.h"

#include "signal/runtime_math.h"

namespace sonavel {
namespace {

constexpr long double kQuarterPi = 0.785398163397448309615660845819875721L;
constexpr long double kHalfSqrt2 = 0.707106781186547524400844362104849039L;

// FCOS, for arguments within [0, π/4].
inline long double Cos(long double x) {
  long double r;
  asm("fcos" : "=t"(r) : "0"(x));
  return r;
}

}  // namespace

long double SineOfTurns(std::int64_t turns, std::int64_t period) {
  std::int64_t r = turns % period;
  if (r < 0) r += period;
  // ±1/2 at 1/12, 5/12, 7/12 and 11/12 of a turn (0 and ±1 come exactly
  // from the octants below).
  const __int128 twelfths = static_cast<__int128>(r) * 12;
  if (twelfths % period == 0) {
    const auto twelfth = static_cast<int>(twelfths / period);
    if (twelfth == 1 || twelfth == 5) return 0.5L;
    if (twelfth == 7 || twelfth == 11) return -0.5L;
  }
  // θ = 2π·r/period = o·π/4 + a, a = (π/4)·rest/period, rest in [0, period).
  const __int128 eighths = static_cast<__int128>(r) * 8;
  const auto octant = static_cast<int>(eighths / period);
  const auto rest = static_cast<std::int64_t>(eighths - static_cast<__int128>(octant) * period);
  const long double p = static_cast<long double>(period);
  const long double a = kQuarterPi * (static_cast<long double>(rest) / p);
  const long double b = kQuarterPi * (static_cast<long double>(period - rest) / p);
  long double value = 0.0L;
  if (rest == 0 && octant % 2 == 1) {
    value = kHalfSqrt2;  // an odd eighth: sin π/4 = cos π/4, the one value either way
  } else {
    switch (octant % 4) {
      case 0:  // sin a
        value = x87::Sin(a);
        break;
      case 1:  // sin(π/4 + a) = cos(π/4 - a)
        value = Cos(b);
        break;
      case 2:  // sin(π/2 + a) = cos a
        value = Cos(a);
        break;
      default:  // sin(3π/4 + a) = sin(π/4 - a)
        value = x87::Sin(b);
        break;
    }
  }
  return octant >= 4 ? -value : value;
}

long double CosineOfTurns(std::int64_t turns, std::int64_t period) {
  return SineOfTurns(4 * (turns % period) + period, 4 * period);
}

long double HannOfTurns(std::int64_t turns, std::int64_t period) {
  return (1.0L - CosineOfTurns(turns, period)) / 2.0L;
}

SineTable::SineTable(std::int64_t period) : period_(period), quarter_(period % 4 == 0) {
  const std::int64_t size = quarter_ ? period / 4 + 1 : period;
  table_.resize(static_cast<std::size_t>(size));
  for (std::int64_t k = 0; k < size; ++k)
    table_[static_cast<std::size_t>(k)] = SineOfTurns(k, period);
}

long double SineTable::Value(std::int64_t turns) const {
  std::int64_t r = turns % period_;
  if (r < 0) r += period_;
  if (!quarter_) return table_[static_cast<std::size_t>(r)];
  // sin over the quarters: rising, falling, then the same negated.
  const std::int64_t quarter = period_ / 4;
  const std::int64_t half = period_ / 2;
  const bool negative = r >= half;
  if (negative) r -= half;
  const std::int64_t index = r <= quarter ? r : half - r;
  const long double value = table_[static_cast<std::size_t>(index)];
  return negative ? -value : value;
}

}  // namespace sonavel

namespace sonavel {

std::vector<long double> SineTable::WholePeriod() const {
  if (!quarter_) return table_;
  std::vector<long double> values(static_cast<std::size_t>(period_));
  const std::size_t quarter = static_cast<std::size_t>(period_ / 4);
  const std::size_t half = 2 * quarter;
  for (std::size_t r = 0; r <= quarter; ++r) {
    values[r] = table_[r];
    values[half - r] = table_[r];
    values[half + r] = -table_[r];
    if (r > 0) values[2 * half - r] = -table_[r];
  }
  return values;
}

}  // namespace sonavel
