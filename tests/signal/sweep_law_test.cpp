// The synchronised sweep's duration: from its rounded L, so that it keeps f0
// and f1, and never past half the rate.

#include "signal/sweep_law.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sonavel {
namespace {

// Over every rate, many ranges and durations, up and down: N is K·ln(f1/f0)/f0
// seconds in whole samples (K the rounded f0·L of the duration asked), a
// sample or two less where the last sample would pass half the rate (the law
// takes K again from N: near f1 = f0 it moves by cycles a sample); the last
// sample's frequency is then f1 within a sample's growth, and at most rate/2.
TEST(SynchronisedSweepSamples, KeepsBothEndsAndStaysBelowHalfTheRate) {
  int checked = 0;
  for (const int rate : {44100, 48000, 96000, 192000}) {
    for (const int f0 : {1, 10, 20, 100, 997, 20000, rate / 2}) {
      for (const int f1 : {2, 20, 1000, 19999, 20000, rate / 2 - 1, rate / 2}) {
        if (f0 == f1) continue;
        for (const double seconds : {0.001, 0.5, 1.0, 1.5, 3.0, 6.0, 10.0}) {
          const auto asked = static_cast<std::int32_t>(std::llround(seconds * rate));
          const std::int32_t n = SynchronisedSweepSamples(f0, f1, asked, rate);
          const double ratio = std::log(static_cast<double>(f1) / f0);
          double cycles = std::round(f0 * seconds / ratio);
          if (cycles == 0) cycles = f1 > f0 ? 1 : -1;
          const long long ideal = std::llround(cycles / f0 * ratio * rate);
          SCOPED_TRACE(std::to_string(f0) + ":" + std::to_string(f1) + " at " +
                       std::to_string(rate) + " over " + std::to_string(seconds));
          ASSERT_GE(n, 1);
          ASSERT_LE(std::llabs(n - ideal), 3);
          // The law's K for N, as the synthesis takes it.
          double k = std::round(f0 * (static_cast<double>(n) / rate) / ratio);
          if (k == 0) k = f1 > f0 ? 1 : -1;
          const double last = f0 * std::exp(static_cast<double>(n) * f0 / (k * rate));
          ASSERT_LE(last, rate / 2.0 * (1 + 1e-12));
          if (ideal > 1) {
            ASSERT_NEAR(last / f1, 1.0, std::abs(f0 / (k * rate)) + 1e-9);
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(SynchronisedSweepSamples, LeavesAnythingButASweepAsAsked) {
  EXPECT_EQ(SynchronisedSweepSamples(1000, 1000, 44100, 44100), 44100);
  EXPECT_EQ(SynchronisedSweepSamples(0, 1000, 44100, 44100), 44100);
  EXPECT_EQ(SynchronisedSweepSamples(20, 20000, 0, 44100), 0);
}

}  // namespace
}  // namespace sonavel
