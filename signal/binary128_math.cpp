#include "signal/binary128_math.h"

#include <cmath>

namespace sonavel::binary128 {
namespace {

// π as the sum of three doubles, 159 bits.
constexpr double kPiHigh = 0x1.921fb54442d18p+1;
constexpr double kPiMiddle = 0x1.1a62633145c07p-53;
constexpr double kPiLow = -0x1.f1976b7ed8fbcp-109;

Quad Pi() {
  return (static_cast<Quad>(kPiHigh) + kPiMiddle) + kPiLow;
}

// ln 2 = 2·atanh(1/3), summed in binary128 to 2^-112.
Quad ComputeLn2() {
  const Quad s = static_cast<Quad>(1) / 3;
  const Quad s2 = s * s;
  Quad power = s;
  Quad sum = 0;
  for (int n = 1; n < 120; n += 2) {
    sum += power / n;
    power *= s2;
  }
  return 2 * sum;
}

const Quad kLn2 = ComputeLn2();

// 1/n! for the Taylor series, by successive division: 1/n! within
// n·2^-113 relative.
struct Reciprocals {
  Quad of[40];
  Reciprocals() {
    Quad f = 1;
    of[0] = 1;
    for (int n = 1; n < 40; ++n) {
      f /= n;  // each step one rounding: relative error below n·2^-113
      of[n] = f;
    }
  }
};
const Reciprocals kFactorial;

}  // namespace

Quad TwoPi() {
  return 2 * Pi();
}
Quad HalfPi() {
  return Pi() / 2;
}

// Taylor series to the term x^29 (x^31/31! < 2^-112 for |x| <= 1), summed
// by Horner's rule in x²: every term's relative error is below 2^-107 and
// the terms decrease, so the sum is within 2^-110 (|result| <= 1).
Quad Sin(Quad x) {
  const Quad x2 = x * x;
  Quad sum = 0;
  for (int n = 29; n >= 1; n -= 2)
    sum = sum * x2 + (((n - 1) / 2) % 2 ? -kFactorial.of[n] : kFactorial.of[n]);
  return sum * x;
}

Quad Cos(Quad x) {
  const Quad x2 = x * x;
  Quad sum = 0;
  for (int n = 30; n >= 0; n -= 2)
    sum = sum * x2 + ((n / 2) % 2 ? -kFactorial.of[n] : kFactorial.of[n]);
  return sum;
}

Quad ScaleByPowerOfTwo(Quad x, int k) {
  while (k > 1000) {
    x *= static_cast<Quad>(std::ldexp(1.0, 1000));
    k -= 1000;
  }
  while (k < -1000) {
    x *= static_cast<Quad>(std::ldexp(1.0, -1000));
    k += 1000;
  }
  return x * static_cast<Quad>(std::ldexp(1.0, k));
}

Quad Floor(Quad x) {
  const auto whole = static_cast<__int128>(x);  // toward zero
  Quad result = static_cast<Quad>(whole);
  if (result > x) result -= 1;
  return result;
}

// x = k·ln 2 + r with |r| <= 0.35; e^r by its Taylor series to r^26
// (0.35^27/27! < 2^-130), then scaled by 2^k exactly. The reduction's error,
// |k|·2^-112, at most 2^-106 for |x| <= 32, is relative in the result.
Quad Exp(Quad x) {
  const double k = std::nearbyint(static_cast<double>(x / kLn2));
  const Quad r = x - static_cast<Quad>(k) * kLn2;
  Quad sum = 0;
  for (int n = 26; n >= 0; --n) sum = sum * r + kFactorial.of[n];
  return ScaleByPowerOfTwo(sum, static_cast<int>(k));
}

// x = 2^k·w with w in [√½, √2); ln w = 2·atanh(s), s = (w - 1)/(w + 1),
// |s| < 0.172, by its series to s^47 (0.172^49 < 2^-124).
Quad Ln(Quad x) {
  int k = 0;
  std::frexp(static_cast<double>(x), &k);
  Quad w = ScaleByPowerOfTwo(x, -k);  // in [0.5, 1] (up to the double's rounding)
  if (w < static_cast<Quad>(0.70710678118654752)) {
    w *= 2;
    --k;
  }
  const Quad s = (w - 1) / (w + 1);
  const Quad s2 = s * s;
  Quad sum = 0;
  for (int n = 47; n >= 1; n -= 2) sum = sum * s2 + static_cast<Quad>(1) / n;
  return static_cast<Quad>(k) * kLn2 + 2 * s * sum;
}

}  // namespace sonavel::binary128
