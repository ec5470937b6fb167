#include "signal/gain.h"

#include <gtest/gtest.h>

#include "signal/error.h"
#include "tests/support/error_message.h"

namespace sonavel {
namespace {

TEST(GainOf, FullScaleIsExactlyOne) {
  EXPECT_EQ(GainOf(0.0L), 1.0L);
}

TEST(GainOf, MinusTwentyIsTheHeldValueJustAboveATenth) {
  const long double gain = GainOf(-20.0L);
  EXPECT_EQ(gain, 879609302221.0L * 0x1p-43L);
  EXPECT_GT(gain, 0.1L);
}

TEST(GainOf, MinusSixGivesAPeakJustAbove16422Point4) {
  const long double peak = GainOf(-6.0L) * 32767;
  EXPECT_GT(peak, 16422.4L);
  EXPECT_LT(peak, 16422.41L);
}

TEST(GainOf, WholeMultiplesOfTwentyArePowersOfTen) {
  EXPECT_LT(GainOf(-40.0L), 0.01L * (1 + 1e-11L));
  EXPECT_GT(GainOf(-40.0L), 0.01L * (1 - 1e-11L));
}

struct LevelCase {
  long double level;
  enum { kPositive, kZero, kFullScale, kOverflow } expect;
  const char* why;
};

class GainLimits : public ::testing::TestWithParam<LevelCase> {};

TEST_P(GainLimits, OverflowsOrVanishesWhereTheRangesEnd) {
  const LevelCase& c = GetParam();
  if (c.expect == LevelCase::kOverflow) {
    EXPECT_EQ(test::ErrorMessageOf([&] { GainOf(c.level); }), kFloatingPointOverflow) << c.why;
    return;
  }
  const long double gain = GainOf(c.level);
  if (c.expect == LevelCase::kZero) {
    EXPECT_EQ(gain, 0.0L) << c.why;
  } else if (c.expect == LevelCase::kFullScale) {
    EXPECT_EQ(gain, 1.0L) << c.why;
  } else {
    EXPECT_GT(gain, 0.0L) << c.why;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GainLimits,
    ::testing::Values(LevelCase{0x1p-40L, LevelCase::kFullScale, "the least level above 0 dB"},
                      LevelCase{6.0L, LevelCase::kFullScale, "would wrap 16-bit samples"},
                      LevelCase{100.0L, LevelCase::kFullScale, "would pass 32 bits"},
                      LevelCase{765.0L, LevelCase::kFullScale, "its gain could not be held"},
                      LevelCase{-0.0L, LevelCase::kFullScale, "0 dB"},
                      LevelCase{-770.0L, LevelCase::kPositive, "gain still above 2^-128"},
                      LevelCase{-771.0L, LevelCase::kZero, "gain below 2^-128"},
                      LevelCase{-98640.0L, LevelCase::kZero, "10^-4932 is in range, held to 0"},
                      LevelCase{-98660.0L, LevelCase::kOverflow,
                                "10^4933 overflows while squaring"},
                      LevelCase{98660.0L, LevelCase::kFullScale, "never squared"},
                      LevelCase{-1e30L, LevelCase::kZero, "exponent beyond the whole-number path"},
                      LevelCase{1e30L, LevelCase::kFullScale, "never exponentiated"},
                      LevelCase{1e39L, LevelCase::kOverflow, "the level itself cannot be held"},
                      LevelCase{-1e39L, LevelCase::kOverflow, "the level itself cannot be held"}));

TEST(Power, FollowsTheThreePaths) {
  EXPECT_EQ(Power(10.0L, 0.0L), 1.0L);
  EXPECT_EQ(Power(10.0L, 27.0L), 1e27L);         // exact by repeated squaring
  EXPECT_EQ(Power(10.0L, -1.0L), 1.0L / 10.0L);  // reciprocal
  EXPECT_NEAR(static_cast<double>(Power(10.0L, 0.5L)), 3.1622776601683795, 1e-15);
  EXPECT_NEAR(static_cast<double>(Power(10.0L, -0.3L)), 0.50118723362727224, 1e-15);
}

}  // namespace
}  // namespace sonavel
