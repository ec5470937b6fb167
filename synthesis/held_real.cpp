#include "synthesis/held_real.h"

#include <cstdint>
#include <cstring>

#include "synthesis/error.h"
#include "synthesis/runtime_math.h"

namespace sonavel {
namespace {

// The x87 80-bit layout: explicit 64-bit significand, then sign and a 15-bit
// exponent biased by 16383.
struct ExtendedBits {
  std::uint64_t significand;
  std::uint16_t signAndExponent;
};
constexpr int kExponentBias = 16383;
constexpr int kDroppedBits = 64 - 40;

}  // namespace

long double HoldReal(long double value) {
  ExtendedBits bits{};
  std::memcpy(&bits, &value, 10);
  const int biased = bits.signAndExponent & 0x7FFF;
  if (biased == 0x7FFF) {
    if ((bits.significand << 1) == 0) throw Error(kFloatingPointOverflow);
    throw Error(kInvalidFloatingPointOperation);
  }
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
  if (exponent >= 127) throw Error(kFloatingPointOverflow);

  bits.significand = kept << kDroppedBits;
  bits.signAndExponent =
      static_cast<std::uint16_t>((bits.signAndExponent & 0x8000) | (exponent + kExponentBias));
  long double held;
  std::memcpy(&held, &bits, 10);
  return held;
}

}  // namespace sonavel
