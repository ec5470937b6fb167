#include "os/decimal_real.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sonavel::os {
namespace {

// A natural number in 32-bit limbs, lowest first, without high zero limbs.
class Natural {
 public:
  explicit Natural(std::uint32_t value) {
    if (value != 0) limbs_.push_back(value);
  }

  bool IsZero() const { return limbs_.empty(); }

  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void ShiftLeft(std::int64_t bits) {
    if (IsZero() || bits == 0) return;
    const auto whole = static_cast<std::size_t>(bits / 32);
    const int part = static_cast<int>(bits % 32);
    if (part != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), whole, 0);
  }

  std::int64_t BitLength() const {
    if (IsZero()) return 0;
    return static_cast<std::int64_t>(32 * (limbs_.size() - 1)) + 32 - __builtin_clz(limbs_.back());
  }

  bool AtLeast(const Natural& other) const {
    if (limbs_.size() != other.limbs_.size()) return limbs_.size() > other.limbs_.size();
    for (std::size_t i = limbs_.size(); i-- > 0;)
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] > other.limbs_[i];
    return true;
  }

  // *this -= other, for *this >= other.
  void Subtract(const Natural& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t difference = static_cast<std::int64_t>(limbs_[i]) - borrow -
                                (i < other.limbs_.size() ? other.limbs_[i] : 0);
      borrow = difference < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
    }
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  void MultiplyByPowerOfTen(std::int64_t exponent) {
    for (; exponent >= 9; exponent -= 9) MultiplyAdd(1000000000, 0);
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 10;
    MultiplyAdd(rest, 0);
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// The extended layout: explicit 64-bit significand, then sign and exponent.
long double Assemble(bool negative, std::uint64_t significand, int exponentField) {
  struct {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
  } parts{significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | exponentField)};
  long double value = 0.0L;
  std::memcpy(&value, &parts, 10);
  return value;
}

constexpr int kExponentBias = 16383;
constexpr int kMaxExponentField = 0x7FFE;
constexpr int kInfinityField = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
// Beyond these the value is certainly infinite or rounds to zero: the largest
// finite value is below 1.19e4932, half the smallest subnormal above 1.8e-4951.
constexpr std::int64_t kInfiniteFromDecade = 4933;
constexpr std::int64_t kZeroBelowDecade = -4951;
// Far past both; an exponent text longer than this is clamped.
constexpr std::int64_t kExponentClamp = 1000000000;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

long double ReadDecimalReal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // The significant digits D and the power of ten E of the value D * 10^E.
  Natural digits(0);
  std::int64_t significantDigits = 0;
  std::int64_t decimalExponent = 0;
  bool fraction = false;
  for (; i < text.size() && (IsDigit(text[i]) || (text[i] == '.' && !fraction)); ++i) {
    if (text[i] == '.') {
      fraction = true;
      continue;
    }
    if (fraction) --decimalExponent;
    if (significantDigits == 0 && text[i] == '0') continue;
    digits.MultiplyAdd(10, static_cast<std::uint32_t>(text[i] - '0'));
    ++significantDigits;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    std::int64_t exponent = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentClamp);
    decimalExponent += negativeExponent ? -exponent : exponent;
  }

  if (digits.IsZero() || significantDigits + decimalExponent <= kZeroBelowDecade)
    return Assemble(negative, 0, 0);
  if (significantDigits - 1 + decimalExponent >= kInfiniteFromDecade)
    return Assemble(negative, kIntegerBit, kInfinityField);

  // value = numerator / denominator * 2^binaryExponent, the quotient in [1, 2).
  Natural numerator = digits;
  Natural denominator(1);
  if (decimalExponent >= 0)
    numerator.MultiplyByPowerOfTen(decimalExponent);
  else
    denominator.MultiplyByPowerOfTen(-decimalExponent);
  std::int64_t binaryExponent = numerator.BitLength() - denominator.BitLength();
  if (binaryExponent >= 0)
    denominator.ShiftLeft(binaryExponent);
  else
    numerator.ShiftLeft(-binaryExponent);
  if (!numerator.AtLeast(denominator)) {
    numerator.ShiftLeft(1);
    --binaryExponent;
  }

  // 64 significant bits for a normal value, fewer for a subnormal one, whose
  // last bit is worth 2^-16445.
  constexpr std::int64_t kMinNormalExponent = 1 - kExponentBias;
  const std::int64_t bits =
      binaryExponent >= kMinNormalExponent ? 64 : 64 - (kMinNormalExponent - binaryExponent);
  if (bits < 0) return Assemble(negative, 0, 0);
  std::uint64_t significand = 0;
  for (std::int64_t bit = 0; bit < bits; ++bit) {
    significand <<= 1;
    if (numerator.AtLeast(denominator)) {
      numerator.Subtract(denominator);
      significand |= 1;
    }
    numerator.ShiftLeft(1);
  }
  const bool half = numerator.AtLeast(denominator);
  if (half) numerator.Subtract(denominator);
  const bool beyondHalf = !numerator.IsZero();
  // To nearest, ties to even; a carry out of the top bit moves the exponent.
  bool carried = false;
  if (half && (beyondHalf || (significand & 1) != 0)) {
    ++significand;
    carried = significand == 0;
  }
  if (bits < 64)  // subnormal, or just rounded up to the smallest normal value
    return Assemble(negative, significand, (significand & kIntegerBit) != 0 ? 1 : 0);
  if (carried) {
    significand = kIntegerBit;
    ++binaryExponent;
  }
  const std::int64_t field = binaryExponent + kExponentBias;
  if (field > kMaxExponentField) return Assemble(negative, kIntegerBit, kInfinityField);
  return Assemble(negative, significand, static_cast<int>(field));
}

}  // namespace sonavel::os
