#pragma once

// The sine of a rational number of turns, reduced exactly. The periodic
// signals (periodic_source.h) are sums of such sines: with whole-hertz
// frequencies at a whole sample rate, the phase of sample j is a whole
// number of 1/rate turns, so it is reduced to the first eighth of a turn in
// integers, with no error, and only the last step is real arithmetic.

#include <cstdint>
#include <vector>

namespace sonavel {

// sin(2π·turns/period) for period >= 1 and any whole `turns` (|period| and
// 8·(turns mod period) within 64 bits): the turns are reduced modulo the
// period, then by the sine's symmetries to an angle a in [0, π/4] given as
// (π/4)·r/period with whole r, and the result is ±sin a or ±cos a by the
// processor's own sine or cosine in x87 extended precision. Its error is a
// few units in the last place of an extended value (2^-63 relative). The
// rational values a sine of rational turns can have (0, ±1/2, ±1: no
// other) are exact, so that a sample that lies exactly halfway between two
// codes is known to, and rounds to even.
long double SineOfTurns(std::int64_t turns, std::int64_t period);

// cos(2π·turns/period), as SineOfTurns(4·turns + period, 4·period).
long double CosineOfTurns(std::int64_t turns, std::int64_t period);

// sin²(π·turns/period) as (1 - CosineOfTurns(turns, period))/2: the Hann
// window and the raised-cosine fade, exact where the cosine is 0 or ±1/2.
long double HannOfTurns(std::int64_t turns, std::int64_t period);

// The same values for one period at once: Value(k) is SineOfTurns(k, period)
// for every whole k, read from a table of the first quarter turn (made by
// SineOfTurns, so the values are the same bits) where 4 divides the period,
// else of the whole period.
class SineTable {
 public:
  explicit SineTable(std::int64_t period);
  std::int64_t Period() const { return period_; }
  long double Value(std::int64_t turns) const;
  // Value(k) for k = 0 .. period - 1.
  std::vector<long double> WholePeriod() const;

 private:
  std::int64_t period_;
  bool quarter_;
  std::vector<long double> table_;
};

}  // namespace sonavel
