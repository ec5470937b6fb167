#include "texts/text_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "signal/error.h"
#include "tests/support/error_message.h"

namespace sonavel {
namespace {

struct WholeCase {
  std::string text;
  std::int32_t value;
};

TEST(ReadWholeNumber, ReadsDecimalAndDollarHexadecimal) {
  const WholeCase cases[] = {
      {"0", 0},
      {"1000", 1000},
      {"   42", 42},
      {"+7", 7},
      {"-7", -7},
      {"0000000000012", 12},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"$FF", 255},
      {"$ff", 255},
      {"  $10", 16},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", std::numeric_limits<std::int32_t>::min()},
      {"$FFFFFFFF", -1},
      {"$000000001", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadWholeNumber(c.text), c.value);
  }
}

TEST(ReadWholeNumber, RejectsAnythingElseNamingTheText) {
  const std::string texts[] = {"",           " ",           "abc",   "12a",
                               "12 ",        "\t5",         "+",     "-",
                               "- 5",        "1.5",         "1e3",   "0x10",
                               "$",          "$G",          "-$1",   "$100000000",
                               "2147483648", "-2147483649", "1 000", "99999999999999999999"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(test::ErrorMessageOf([&] { ReadWholeNumber(text); }),
              "'" + text + "' is not a valid integer value");
  }
}

TEST(ReadWholeNumberLeniently, GivesTheDigitsReadWhenTheTextIsNotStrict) {
  const WholeCase cases[] = {
      {"5", 5},
      {"-250", -250},
      {"$1F", 31},  // strict texts keep their value
      {"-3.5", 3},  // the sign is dropped once the text is not strict
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"12abc", 12},
      {"-12abc", 12},
      {"  -7x", 7},
      {"+5 ", 5},
      {"$1G", 0},
      {"2147483647", 2147483647},
      {"2147483648", std::numeric_limits<std::int32_t>::min()},  // wraps
      {"2147483649", -2147483647},
      {"2147483650", 214748365},  // stops before the digit that cannot fit
      {"99999999999", 999999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadWholeNumberLeniently(c.text), c.value);
  }
}

struct RealCase {
  std::string text;
  long double value;
};

TEST(ReadRealNumber, ReadsWellFormedNumbers) {
  const RealCase cases[] = {
      {"0", 0.0L},  {"-6", -6.0L},          {"-6.5", -6.5L},     {"  -20", -20.0L},
      {"+3", 3.0L}, {"1e2", 100.0L},        {"-1.5E+1", -15.0L}, {".5", 0.5L},
      {"5.", 5.0L}, {"-0.25e-2", -0.0025L}, {"007", 7.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadRealNumber(c.text), c.value);
  }
  EXPECT_EQ(ReadRealNumber("1e5000"), std::numeric_limits<long double>::infinity());
  EXPECT_EQ(ReadRealNumber("-1e5000"), -std::numeric_limits<long double>::infinity());
  EXPECT_EQ(ReadRealNumber("1e-5000"), 0.0L);
}

TEST(ReadRealNumber, FallsBackToTheMantissaDigitsReadAsAWholeNumber) {
  const RealCase cases[] = {
      {"-3.5x", 35.0L}, {"abc", 0.0L}, {"", 0.0L},     {"-", 0.0L},      {".", 0.0L},
      {"-6 ", 6.0L},    {"1e", 1.0L},  {"1e5x", 1.0L}, {"1.2.3", 12.0L}, {"--5", 0.0L},
      {"1,5", 1.0L},    {"$10", 0.0L}, {"\t-6", 0.0L}, {"inf", 0.0L},    {"0x1p3", 0.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadRealNumber(c.text), c.value);
  }
}

// The number a text starts with, sign and all; what follows it is left alone.
TEST(ReadLeadingRealNumber, ReadsTheNumberTheTextStartsWith) {
  const RealCase cases[] = {
      {"-3.5", -3.5L},   {"-13.3 dB", -13.3L}, {"-20dB", -20.0L}, {"-100.9", -100.9L},
      {"1e1", 10.0L},    {"-1e1x", -10.0L},    {"-2e", -2.0L},    {"-2e+", -2.0L},
      {"  -6,5", -6.0L}, {"+4 x", 4.0L},       {".5.5", 0.5L},    {"-0.25e-2", -0.0025L},
      {"007", 7.0L},     {"1.2.3", 1.2L},      {"-5-3", -5.0L},   {"12 Hz", 12.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadLeadingRealNumber(c.text), std::optional<long double>(c.value));
  }
  EXPECT_EQ(ReadLeadingRealNumber("-1e5000dB"), -std::numeric_limits<long double>::infinity());
  for (const char* none : {"", "abc", "-", ".", "- 3", "x-3", "--5", "\t-6", "$10", "e5", "+.e1"}) {
    SCOPED_TRACE(none);
    EXPECT_EQ(ReadLeadingRealNumber(none), std::nullopt);
  }
}

TEST(ReadStrictWholeNumber, GivesTheStrictValueOrNone) {
  EXPECT_EQ(ReadStrictWholeNumber(" -7"), std::optional<std::int32_t>(-7));
  EXPECT_EQ(ReadStrictWholeNumber("$FFFFFFFA"), std::optional<std::int32_t>(-6));
  for (const char* none : {"", "-3.5", "2147483648", "7 ", "abc"}) {
    SCOPED_TRACE(none);
    EXPECT_EQ(ReadStrictWholeNumber(none), std::nullopt);
  }
}

}  // namespace
}  // namespace sonavel
