#pragma once

// The mathematics the tone rules are defined on: x87 extended precision and the
// processor's own transcendental instructions. Results must match the
// instructions bit for bit, so these are not the C library's versions.

#include <cstdint>
#include <cstring>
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
inline long double Sin(long double x) {
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  if (!(x < kLimit && x > -kLimit)) return 0.0L;
  long double r;
  asm("fsin" : "=t"(r) : "0"(x));
  return r;
}

// FPATAN of x over 1. The clobber keeps a register free for the pushed 1.
inline long double ArcTan(long double x) {
  long double r;
  asm("fld1\n\t"
      "fpatan"
      : "=t"(r)
      : "0"(x)
      : "st(1)");
  return r;
}

// FSQRT (correctly rounded).
inline long double Sqrt(long double x) {
  long double r;
  asm("fsqrt" : "=t"(r) : "0"(x));
  return r;
}

// FISTP in the default mode: the nearest integer, ties to even. A NaN or a
// value beyond the 64-bit range gives the integer indefinite, INT64_MIN.
inline long long RoundToInteger(long double x) {
  long long r;
  asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
  return r;
}

// The FPU control word (precision and rounding). Threads that share a
// computation load the caller's word so that they round alike.
inline unsigned short ControlWord() {
  unsigned short word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}
inline void LoadControlWord(unsigned short word) {
  asm volatile("fldcw %0" : : "m"(word));
}

// What decides the rounding of a thread: the x87 control word and the SSE
// control (MXCSR without its sticky exception flags). A thread that computes
// samples for another loads that one's.
struct FloatingPointControl {
  unsigned short x87;
  unsigned sse;
  bool operator==(const FloatingPointControl&) const = default;
};
inline FloatingPointControl CurrentFloatingPointControl() {
  unsigned csr;
  asm volatile("stmxcsr %0" : "=m"(csr));
  return {ControlWord(), csr & ~0x3Fu};
}
inline void LoadFloatingPointControl(const FloatingPointControl& control) {
  LoadControlWord(control.x87);
  unsigned csr = control.sse;
  asm volatile("ldmxcsr %0" : : "m"(csr));
}

// The control the tone rules are defined under. x87: all exceptions masked,
// 64-bit precision, to nearest; SSE: all masked, to nearest, no flushing of
// denormals.
inline constexpr FloatingPointControl kSynthesisControl{0x037F, 0x1F80};

// The first act of every thread that synthesises (a program's main thread, a
// worker), as the system may start a thread otherwise: a thread Windows
// makes starts with 53-bit precision. Helpers that share one computation load
// the caller's control instead.
inline void EnterSynthesisThread() {
  LoadFloatingPointControl(kSynthesisControl);
}

// 1/n (n >= 1) rounded to the nearest extended value, as a constant: the
// same whatever the caller's control word (made from its bits, not by FDIV).
inline long double Reciprocal(std::uint32_t n) {
  // 1/n = q·2^-k with 2^63 <= q < 2^64: k = 63 + the bit length of n.
  const int bits = 32 - __builtin_clz(n);
  const unsigned __int128 numerator = static_cast<unsigned __int128>(1) << (63 + bits);
  auto q = static_cast<unsigned __int128>(numerator / n);
  const unsigned __int128 twice = 2 * (numerator % n);
  if (twice > n || (twice == n && (q & 1) != 0)) ++q;  // to nearest, ties to even
  int exponent = -bits;                                // of q's leading bit, 2^63, times 2^-k
  if (q >> 64) {  // n a power of two, or a rounding carried out
    q >>= 1;
    ++exponent;
  }
  struct {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
  } parts{static_cast<std::uint64_t>(q), static_cast<std::uint16_t>(16383 + exponent)};
  long double value = 0.0L;
  std::memcpy(&value, &parts, 10);
  return value;
}

// ln x through FYL2X with ln 2.
long double Ln(long double x);
// e^x through F2XM1 and FSCALE; overflows to infinity, underflows to 0.
long double Exp(long double x);

}  // namespace sonavel::x87
