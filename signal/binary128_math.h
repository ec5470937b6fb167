#pragma once

// IEEE binary128 (113-bit significand) arithmetic for the ideal samples
// (ideal_sample.h): the compiler's __float128, whose +, -, × and ÷ are
// correctly rounded on every platform, and the few functions the samples
// need, built from those operations alone so that every machine computes the
// same. Each function states its error bound; the bounds are what the ideal
// evaluation decides a rounding by.

#include <cstdint>

namespace sonavel::binary128 {

using Quad = __float128;

// 2π to the full 113 bits (the sum of three doubles, rounded once).
Quad TwoPi();
// π/2 likewise.
Quad HalfPi();

// sin x and cos x for |x| <= 1, within 2^-110 of the true value.
Quad Sin(Quad x);
Quad Cos(Quad x);

// e^x for |x| <= 32, within 2^-105·e^x of the true value.
Quad Exp(Quad x);

// ln x for 2^-64 <= x <= 2^64, within 2^-108·(1 + |ln x|) of the true value.
Quad Ln(Quad x);

// The largest whole number not above x, for |x| < 2^126.
Quad Floor(Quad x);

// |x|, and x·2^k exactly (no overflow or underflow in the range used).
inline Quad Abs(Quad x) {
  return x < 0 ? -x : x;
}
Quad ScaleByPowerOfTwo(Quad x, int k);

}  // namespace sonavel::binary128
