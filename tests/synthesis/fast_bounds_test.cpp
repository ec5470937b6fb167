// The error bounds the vector evaluation decides by hold against the
// processor's own instructions, including the sine's argument reduction for
// large phases and the arctangent steps near ±1.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "synthesis/fast_samples.h"
#include "synthesis/held_real.h"
#include "synthesis/runtime_math.h"

namespace sonavel {
namespace {

constexpr int kPoints = 400000;

TEST(FastBounds, SineEstimateCoversTheInstruction) {
  ASSERT_TRUE(FastSamplesSupported());
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0;  // largest |difference| / bound
  for (int i = 0; i < kPoints; ++i) {
    // Held phases from 2^-10 to 2^35 rad; every fourth one next to a multiple
    // of π/4, where the reduction and the quadrant change.
    long double phase = std::ldexp(1.0 + unit(random), static_cast<int>(random() % 46) - 10);
    if (i % 4 == 0) {
      const long double k = std::nearbyint(phase / (x87::kTwoPi / 8));
      phase =
          k * (x87::kTwoPi / 8) + std::ldexp(unit(random) - 0.5, -static_cast<int>(random() % 40));
    }
    if (random() & 1) phase = -phase;
    phase = HoldReal(phase);
    if (std::fabs(phase) >= 0x1p36L) continue;
    const Estimate estimate = EstimateSine(static_cast<double>(phase));
    const long double difference = std::fabs(estimate.value - x87::Sin(phase));
    ASSERT_LE(difference, estimate.error) << "phase " << static_cast<double>(phase);
    worst = std::max(worst, static_cast<double>(difference / estimate.error));
  }
  // The bound is meant to be about four times the worst case, not far more:
  // a looser one sends needless samples to the exact path.
  EXPECT_GT(worst, 1.0 / 64);
}

TEST(FastBounds, TriangleEstimateCoversTheArcTangentSteps) {
  std::mt19937_64 random(12);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0;
  for (int i = 0; i < kPoints; ++i) {
    // Held sines over (-1, 1), a third of them crowding towards ±1 and near 1/2.
    long double s = unit(random);
    if (i % 3 == 1) s = 1 - std::ldexp(unit(random), -static_cast<int>(random() % 40));
    if (i % 3 == 2) s = 0.5 + std::ldexp(unit(random) - 0.5, -static_cast<int>(random() % 30));
    if (random() & 1) s = -s;
    s = HoldReal(s);
    if (s == 0 || std::fabs(s) >= 1) continue;
    const long double chain = x87::ArcTan(s / x87::Sqrt(1.0L - s * s)) * 2.0L * x87::kOneOverPi;
    const Estimate estimate = EstimateTriangle(static_cast<double>(s));
    const long double difference = std::fabs(estimate.value - chain);
    ASSERT_LE(difference, estimate.error) << "s " << static_cast<double>(s);
    worst = std::max(worst, static_cast<double>(difference / estimate.error));
  }
  EXPECT_GT(worst, 1.0 / 64);
}

}  // namespace
}  // namespace sonavel
