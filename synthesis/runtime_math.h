#pragma once

// The mathematics the tone rules are defined on: x87 extended precision and the
// processor's own transcendental instructions. Results must match the
// instructions bit for bit, so these are not the C library's versions.

#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "extended precision must be the x87 80-bit format (64-bit significand)");
static_assert(std::numeric_limits<long double>::max_exponent == 16384,
              "extended precision must be the x87 80-bit format (15-bit exponent)");
#if !defined(__x86_64__) && !defined(__i386__)
#error "the tone rules need the x87 floating-point unit"
#endif

namespace sonavel::x87 {

// 2π and 1/π rounded to extended precision (2π is exactly twice the FLDPI value).
inline constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
inline constexpr long double kOneOverPi = 0.318309886183790671537767526745028724L;

// FSIN. Arguments of magnitude 2^63 or more are outside the instruction's range
// and give 0.
long double Sin(long double x);
// FPATAN of x over 1.
long double ArcTan(long double x);
// FSQRT (correctly rounded).
long double Sqrt(long double x);
// ln x through FYL2X with ln 2.
long double Ln(long double x);
// e^x through F2XM1 and FSCALE; overflows to infinity, underflows to 0.
long double Exp(long double x);

}  // namespace sonavel::x87
