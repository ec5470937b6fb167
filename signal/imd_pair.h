#pragma once

// The two-tone signals of intermodulation measurements: a low tone f1 and a
// high tone f2 (whole hertz), their amplitudes in the ratio a1 : a2 = R : 1.
//
// Sample j (from 0; sample m of the signal is j = m - 1) is
//   v_j = (R·sin(2π·(f1·j mod rate)/rate) + sin(2π·(f2·j mod rate)/rate)) / (R + 1),
// both tones starting at phase 0. The level is the pair's peak as analysers
// state it: the sum of the two amplitudes, a1 + a2 = 1 of the level's peak
// (a1 = R/(R + 1), a2 = 1/(R + 1)). It is the least upper bound of the
// continuous sum, so no sample, and nothing a converter makes between them,
// is louder than asked. The signal repeats after rate/gcd(rate, f1, f2)
// samples, the period made (periodic_source.h gives the rounding).

#include <cstdint>
#include <string>
#include <vector>

namespace sonavel {

struct ImdPair {
  std::int32_t low;   // f1, hertz
  std::int32_t high;  // f2, hertz
  // R in thousandths: 4000 is 4:1.
  std::int64_t ratioThousandths;
};

// SMPTE RP120 / DIN 45403: 60 Hz and 7 kHz at 4:1.
inline constexpr ImdPair kSmptePair{60, 7000, 4000};
// CCIF / DFD (IEC 60268-3 difference frequency): 19 kHz and 20 kHz at 1:1.
inline constexpr ImdPair kCcifPair{19000, 20000, 1000};

// The period's values at `rate`.
std::vector<long double> ImdPairPeriod(const ImdPair& pair, int rate);

// Empty when the pair can be made at `rate`, else why not.
std::string ImdPairProblem(const ImdPair& pair, int rate);

}  // namespace sonavel
