// The decimal reader against the values a correctly rounding reader gives:
// a table of the hard cases (ties, the edges of the range, subnormals), and,
// where the C library rounds correctly in the C locale, every text of a large
// random sample.

#include "os/decimal_real.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "os/real_in_c_locale.h"

#ifndef _WIN32
#include <locale.h>
#include <stdlib.h>
#endif

namespace sonavel::os {
namespace {

struct Bits {
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  bool operator==(const Bits&) const = default;
};

Bits BitsOf(long double value) {
  Bits bits{};
  std::memcpy(&bits.significand, &value, 8);
  std::memcpy(&bits.signAndExponent, reinterpret_cast<const char*>(&value) + 8, 2);
  return bits;
}

std::string Hex(const Bits& bits) {
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%016llx", bits.signAndExponent,
                static_cast<unsigned long long>(bits.significand));
  return text;
}

struct Case {
  const char* text;
  std::uint64_t significand;
  std::uint16_t signAndExponent;
};

// The 80-bit patterns of a correctly rounding reader.
const Case kCases[] = {
    {"0", 0x0000000000000000ULL, 0x0000},
    {"-0", 0x0000000000000000ULL, 0x8000},
    {"1", 0x8000000000000000ULL, 0x3fff},
    {"-3.5", 0xe000000000000000ULL, 0xc000},
    {"0.1", 0xcccccccccccccccdULL, 0x3ffb},
    {"1e-1", 0xcccccccccccccccdULL, 0x3ffb},
    {"123456789012345678901234567890", 0xc77487fb61b9f077ULL, 0x405f},
    {"3.14159265358979323846264338327950288", 0xc90fdaa22168c235ULL, 0x4000},
    {"1.18973149535723176502e+4932", 0xffffffffffffffffULL, 0x7ffe},
    {"1.18973149535723176508e+4932", 0x8000000000000000ULL, 0x7fff},
    {"1.2e4932", 0x8000000000000000ULL, 0x7fff},
    {"1e-4951", 0x0000000000000000ULL, 0x0000},
    {"3.6451995318824746025e-4951", 0x0000000000000001ULL, 0x0000},
    {"1.8225997659412373013e-4951", 0x0000000000000001ULL, 0x0000},
    {"1.8225997659412373012e-4951", 0x0000000000000000ULL, 0x0000},
    {"3.3621031431120935063e-4932", 0x8000000000000000ULL, 0x0001},
    {"3.3621031431120935062e-4932", 0x8000000000000000ULL, 0x0001},
    {"9007199254740993", 0x8000000000000400ULL, 0x4034},
    {"18446744073709551617", 0x8000000000000000ULL, 0x403f},
    {"18446744073709551615", 0xffffffffffffffffULL, 0x403e},
    {"36893488147419103233", 0x8000000000000000ULL, 0x4040},
    {"36893488147419103231", 0x8000000000000000ULL, 0x4040},
    {"18446744073709551619", 0x8000000000000002ULL, 0x403f},
    {"18446744073709551618.0000000000000000000000000000001", 0x8000000000000001ULL, 0x403f},
    {"2.5e-4940", 0x0000000ff7e2e3f5ULL, 0x0000},
    {"-100", 0xc800000000000000ULL, 0xc005},
    {"0.000001", 0x8637bd05af6c69b6ULL, 0x3feb},
    {"1E+0", 0x8000000000000000ULL, 0x3fff},
    {"7.", 0xe000000000000000ULL, 0x4001},
    {".5", 0x8000000000000000ULL, 0x3ffe},
    {"+.25e2", 0xc800000000000000ULL, 0x4003},
    {"1e99999999999", 0x8000000000000000ULL, 0x7fff},
    {"-1e-99999999999", 0x0000000000000000ULL, 0x8000},
    {"0.00000000000000000000000000000000000000000000000000000000000000000000001e70",
     0xcccccccccccccccdULL, 0x3ffb},
    {"-20.0000000000000000000000000001", 0xa000000000000000ULL, 0xc003},
    {"4.9406564584124654e-324", 0xffffffffffffff64ULL, 0x3bcc},
    {"1.7976931348623157e308", 0xfffffffffffff7acULL, 0x43fe},
};

TEST(ReadDecimalReal, RoundsEveryHardCaseOnceToTheNearest) {
  for (const Case& c : kCases) {
    const Bits expected{c.significand, c.signAndExponent};
    EXPECT_EQ(Hex(BitsOf(ReadDecimalReal(c.text))), Hex(expected)) << c.text;
    // The system's reader in the C locale gives the same on every system.
    EXPECT_EQ(Hex(BitsOf(ReadRealInCLocale(c.text))), Hex(expected)) << c.text;
  }
}

#ifndef _WIN32
// Texts of every shape the grammar allows: up to 25 digits, a point anywhere,
// exponents across the whole range.
std::string RandomText(std::mt19937_64& random) {
  std::string text;
  if (random() % 3 == 0) text += random() % 2 ? '-' : '+';
  const int digits = 1 + static_cast<int>(random() % 25);
  const int point = static_cast<int>(random() % (digits + 2)) - 1;
  for (int i = 0; i < digits; ++i) {
    if (i == point) text += '.';
    text += static_cast<char>('0' + random() % 10);
  }
  if (random() % 2) {
    text += random() % 2 ? 'e' : 'E';
    const int range = random() % 4 == 0 ? 5000 : 40;
    text += std::to_string(static_cast<int>(random() % (2 * range + 1)) - range);
  }
  return text;
}

TEST(ReadDecimalReal, AgreesWithTheCLibraryOnRandomTexts) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  std::mt19937_64 random(26);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = RandomText(random);
    const Bits expected = BitsOf(strtold_l(text.c_str(), nullptr, c));
    ASSERT_EQ(Hex(BitsOf(ReadDecimalReal(text))), Hex(expected)) << text;
  }
  freelocale(c);
}
#endif

}  // namespace
}  // namespace sonavel::os
