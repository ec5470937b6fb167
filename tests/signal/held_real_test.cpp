#include "signal/held_real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "signal/error.h"
#include "tests/support/error_message.h"

namespace sonavel {
namespace {

struct HoldCase {
  const char* what;
  long double in;
  long double out;
};

class HeldRealRounding : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HeldRealRounding, RoundsLikeTheSixByteReal) {
  const HoldCase& c = GetParam();
  const long double held = HoldReal(c.in);
  EXPECT_EQ(held, c.out) << c.what;
  EXPECT_EQ(std::signbit(held), std::signbit(c.out)) << c.what;
}

constexpr long double kOneUnitAbove1 = 1.0L + 0x1p-39L;  // 39 stored fraction bits

INSTANTIATE_TEST_SUITE_P(
    Table, HeldRealRounding,
    ::testing::Values(
        HoldCase{"exact", 1.0L, 1.0L}, HoldCase{"whole decibels are exact", -37.0L, -37.0L},
        HoldCase{"0.1 rounds up", 0.1L, 879609302221.0L * 0x1p-43L},
        HoldCase{"halfway goes away from zero", 1.0L + 0x1p-40L, kOneUnitAbove1},
        HoldCase{"negative halfway too", -(1.0L + 0x1p-40L), -kOneUnitAbove1},
        HoldCase{"below half is cut", 1.0L + 0x1p-40L - 0x1p-63L, 1.0L},
        HoldCase{"carry into the exponent", 2.0L - 0x1p-41L, 2.0L}, HoldCase{"zero", 0.0L, 0.0L},
        HoldCase{"smallest magnitude kept", 0x1p-128L, 0x1p-128L},
        HoldCase{"rounds up to the smallest", 0x1p-128L - 0x1p-170L, 0x1p-128L},
        HoldCase{"below the range is 0", 0x1p-129L, 0.0L},
        HoldCase{"negative below the range is 0", -0x1p-129L, 0.0L},
        HoldCase{"extended denormal is 0", std::numeric_limits<long double>::denorm_min(), 0.0L},
        HoldCase{"largest kept", 0x1p127L - 0x1p87L, 0x1p127L - 0x1p87L}));

TEST(HeldReal, OverflowsFromTwoToThe127) {
  for (long double tooBig : {0x1p127L, -0x1p127L, 0x1p127L - 0x1p86L, 1e300L,
                             std::numeric_limits<long double>::infinity()}) {
    EXPECT_EQ(test::ErrorMessageOf([&] { HoldReal(tooBig); }), kFloatingPointOverflow)
        << static_cast<double>(tooBig);
  }
}

TEST(HeldReal, NanIsAnInvalidOperation) {
  EXPECT_EQ(test::ErrorMessageOf([] { HoldReal(std::numeric_limits<long double>::quiet_NaN()); }),
            kInvalidFloatingPointOperation);
}

}  // namespace
}  // namespace sonavel
