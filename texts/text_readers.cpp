#include "texts/text_readers.h"

#include <cstddef>

#include "os/real_in_c_locale.h"
#include "signal/error.h"

namespace sonavel {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::size_t SkipBlanks(const std::string& text, std::size_t i = 0) {
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

// The strict grammar; false when the text does not follow it or its value
// does not fit.
bool TryReadWholeNumber(const std::string& text, std::int32_t& value) {
  std::size_t i = SkipBlanks(text);
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return false;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) return false;
      magnitude = magnitude * 16 + static_cast<unsigned>(digit);
      if (magnitude > 0xFFFFFFFFu) return false;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return true;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    if (magnitude > limit) return false;
  }
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                             : static_cast<std::int64_t>(magnitude));
  return true;
}

}  // namespace

std::string InvalidIntegerMessage(const std::string& text) {
  return "'" + text + "' is not a valid integer value";
}

std::optional<std::int32_t> ReadStrictWholeNumber(const std::string& text) {
  std::int32_t value = 0;
  if (!TryReadWholeNumber(text, value)) return std::nullopt;
  return value;
}

std::int32_t ReadWholeNumber(const std::string& text) {
  std::int32_t value = 0;
  if (!TryReadWholeNumber(text, value)) throw Error(InvalidIntegerMessage(text));
  return value;
}

std::int32_t ReadWholeNumberLeniently(const std::string& text) {
  std::int32_t value = 0;
  if (TryReadWholeNumber(text, value)) return value;
  std::size_t i = SkipBlanks(text);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::uint32_t digits = 0;  // wraps like the 32-bit register it models
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (digits > 214748364u) break;
    digits = digits * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  return static_cast<std::int32_t>(digits);
}

namespace {

struct RealReading {
  bool wellFormed = false;
  long double value = 0.0L;  // of a well-formed text; otherwise the digits read
};

// The end of the longest stretch from `start` that follows the real-number
// grammar (sign, mantissa, complete exponent), or npos when none does;
// `digitsRead` gets the mantissa's digits as a whole number.
std::size_t RealNumberEnd(const std::string& text, std::size_t start, long double& digitsRead) {
  std::size_t i = start;
  digitsRead = 0.0L;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissaDigits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i, ++mantissaDigits)
    digitsRead = digitsRead * 10.0L + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++mantissaDigits)
      digitsRead = digitsRead * 10.0L + (text[i] - '0');
  }
  if (mantissaDigits == 0) return std::string::npos;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponentStart = j;
    while (j < text.size() && IsDigit(text[j])) ++j;
    if (j > exponentStart) i = j;  // else the number ends before the "e"
  }
  return i;
}

// The value of text[start, end), a stretch that follows the grammar, with "."
// the decimal point whatever the user's locale says.
long double RealValue(const std::string& text, std::size_t start, std::size_t end) {
  return os::ReadRealInCLocale(std::string_view(text).substr(start, end - start));
}

RealReading ReadReal(const std::string& text) {
  const std::size_t start = SkipBlanks(text);
  long double digitsRead = 0.0L;
  const std::size_t end = RealNumberEnd(text, start, digitsRead);
  if (end != text.size()) return {false, digitsRead};
  return {true, RealValue(text, start, end)};
}

}  // namespace

long double ReadRealNumber(const std::string& text) {
  return ReadReal(text).value;
}

std::optional<long double> ReadWellFormedRealNumber(const std::string& text) {
  const RealReading reading = ReadReal(text);
  if (!reading.wellFormed) return std::nullopt;
  return reading.value;
}

std::optional<long double> ReadLeadingRealNumber(const std::string& text) {
  const std::size_t start = SkipBlanks(text);
  long double digitsRead = 0.0L;
  const std::size_t end = RealNumberEnd(text, start, digitsRead);
  if (end == std::string::npos) return std::nullopt;
  return RealValue(text, start, end);
}

}  // namespace sonavel
