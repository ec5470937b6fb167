#pragma once

#include <cstdint>
#include <cstring>

namespace sonavel {

// Rounds an extended value into the 6-byte real format (sign, 8-bit exponent,
// 40-bit significand with the leading one implied) and returns it widened back
// to extended, which is exact.
//
// Rounding looks only at the first bit below the 40 kept bits: when it is set
// the kept magnitude grows by one unit, otherwise the rest is cut off, so
// halfway cases go away from zero. A rounded magnitude below 2^-128 gives 0;
// one of 2^127 or more, or an infinity, throws Error("Floating point
// overflow"); a NaN throws Error("Invalid floating point operation").
inline long double HoldReal(long double value);

namespace held_real_detail {

// The x87 80-bit layout: explicit 64-bit significand, then sign and a 15-bit
// exponent biased by 16383.
struct ExtendedBits {
  std::uint64_t significand;
  std::uint16_t signAndExponent;
};
inline constexpr int kExponentBias = 16383;
inline constexpr int kDroppedBits = 64 - 40;

[[noreturn]] void ThrowOutOfRange(bool notANumber);

}  // namespace held_real_detail

// Inline: the tone loop holds up to four values per sample.
inline long double HoldReal(long double value) {
  using namespace held_real_detail;
  ExtendedBits bits{};
  std::memcpy(&bits, &value, 10);
  const int biased = bits.signAndExponent & 0x7FFF;
  if (biased == 0x7FFF) ThrowOutOfRange((bits.significand << 1) != 0);
  if (biased == 0) return 0.0L;  // zero or an extended denormal: far below 2^-128

  std::uint64_t kept = bits.significand >> kDroppedBits;
  int exponent = biased - kExponentBias;
  if ((bits.significand >> (kDroppedBits - 1)) & 1U) {
    ++kept;
    if (kept >> 40) {  // carried into a new leading bit
      kept >>= 1;
      ++exponent;
    }
  }
  // The magnitude is now in [2^exponent, 2^(exponent+1)).
  if (exponent < -128) return 0.0L;
  if (exponent >= 127) ThrowOutOfRange(false);

  bits.significand = kept << kDroppedBits;
  bits.signAndExponent =
      static_cast<std::uint16_t>((bits.signAndExponent & 0x8000) | (exponent + kExponentBias));
  long double held;
  std::memcpy(&held, &bits, 10);
  return held;
}

}  // namespace sonavel
