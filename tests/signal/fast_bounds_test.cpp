// The error bounds the vector evaluation decides by hold against the
// processor's own instructions, including the sine's argument reduction for
// large phases and the arctangent steps near ±1.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "signal/fast_samples.h"
#include "signal/held_real.h"
#include "signal/runtime_math.h"

namespace sonavel {
namespace {

constexpr int kPoints = 400000;

// Held phases from 2^-10 to 2^35 rad; a third of them next to a multiple of
// π/2, where the sine crowds towards 0 or ±1 and the reduction matters most,
// and a third next to an odd multiple of π/4, where the quadrant changes.
class HeldPhases {
 public:
  explicit HeldPhases(std::uint64_t seed) : random_(seed) {}

  long double Next(int i) {
    long double phase = std::ldexp(1.0 + unit_(random_), static_cast<int>(random_() % 46) - 10);
    if (i % 3 != 0) {
      const long double step = x87::kTwoPi / (i % 3 == 1 ? 4 : 8);
      phase = std::nearbyint(phase / step) * step +
              std::ldexp(unit_(random_) - 0.5, -static_cast<int>(random_() % 40));
    }
    if (random_() & 1) phase = -phase;
    return HoldReal(phase);
  }

 private:
  std::mt19937_64 random_;
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
};

// Tracks how near an estimate's bound comes to being too small.
struct Worst {
  double ratio = 0;  // largest |difference| / bound

  void Check(const Estimate& estimate, long double truth, long double phase) {
    const long double difference =
        std::fabs(static_cast<long double>(estimate.value) + estimate.low - truth);
    ASSERT_LE(difference, estimate.error) << "phase " << static_cast<double>(phase);
    if (estimate.error > 0)
      ratio = std::max(ratio, static_cast<double>(difference / estimate.error));
  }
};

TEST(FastBounds, SineEstimatesCoverTheInstruction) {
  ASSERT_TRUE(FastSamplesSupported());
  HeldPhases phases(11);
  Worst sine;
  Worst triangleSine;
  for (int i = 0; i < kPoints; ++i) {
    const long double phase = phases.Next(i);
    if (std::fabs(phase) >= 0x1p36L) continue;
    const long double instruction = x87::Sin(phase);
    ASSERT_NO_FATAL_FAILURE(
        sine.Check(EstimateSine(static_cast<double>(phase)), instruction, phase));
    const Estimate estimate = EstimateTriangleSine(static_cast<double>(phase));
    if (std::isinf(estimate.error)) {
      // Only a sine too near zero for its sign to be certain.
      EXPECT_LT(std::fabs(instruction), 0x1p-29L) << "phase " << static_cast<double>(phase);
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(triangleSine.Check(estimate, instruction, phase));
  }
  // The bounds are meant to be about four times the worst case, not far more:
  // a looser one sends needless samples to the exact path.
  EXPECT_GT(sine.ratio, 1.0 / 64);
  EXPECT_GT(triangleSine.ratio, 1.0 / 64);
}

TEST(FastBounds, TriangleEstimateCoversTheArcTangentSteps) {
  ASSERT_TRUE(FastSamplesSupported());
  HeldPhases phases(12);
  Worst triangle;
  int undecided = 0;
  for (int i = 0; i < kPoints; ++i) {
    const long double phase = phases.Next(i);
    if (std::fabs(phase) >= 0x1p36L) continue;
    const long double s = HoldReal(x87::Sin(phase));
    // The extended path keeps ±1 and computes 0 for 0.
    const long double chain =
        s == 1 || s == -1 ? s
        : s == 0          ? 0.0L
                          : x87::ArcTan(s / x87::Sqrt(1.0L - s * s)) * 2.0L * x87::kOneOverPi;
    const Estimate estimate = EstimateTriangle(static_cast<double>(phase), static_cast<double>(s));
    if (std::isinf(estimate.error)) {
      // Only sines within 2^-25 of ±1 (where the arctangent steps are so
      // ill-conditioned that the hold is rarely certain anyway) or too near 0.
      EXPECT_TRUE(1 - std::fabs(s) < 0x1p-24L || std::fabs(s) < 0x1p-29L)
          << "phase " << static_cast<double>(phase) << " s " << static_cast<double>(s);
      ++undecided;
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(triangle.Check(estimate, chain, phase));
  }
  EXPECT_GT(triangle.ratio, 1.0 / 64);
  // This table crowds phases towards ±1; most are still decided.
  EXPECT_LT(undecided, kPoints / 5);
}

}  // namespace
}  // namespace sonavel
