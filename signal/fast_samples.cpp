#include "signal/fast_samples.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "signal/kernel_coefficients.h"
#include "signal/runtime_math.h"

// Every quantity below is a double (or a pair of doubles) that approximates
// the extended-precision value of the exact path, together with a bound on
// the distance between the two. The bounds are deliberately about four times
// the worst case of the analysis; a sample whose bound reaches a decision goes
// to the exact path, which costs time but never a different sample.
//
// Contraction of a·b + c into one rounding is switched off for this file: the
// error analysis counts every rounding, and the explicit FMAs are exact steps.

namespace sonavel {
namespace {

using namespace kernel;

// The processor's sine reduces its argument by multiples of π/2 taken from
// 0x3.243F6A8885A308D3 (π to 66 significant bits), not by π itself. Half of
// that constant is kHalfPiHigh + kHalfPiLow exactly; the low part has 11
// significant bits, so k·kHalfPiLow is exact for |k| < 2^42.
constexpr double kHalfPiHigh = 0x1.921fb54442d18p+0;
constexpr double kHalfPiLow = 0x1.1a6p-54;
constexpr double kOneOverHalfPi = 0x1.45f306dc9c883p-1;
// Beyond this phase magnitude samples go to the exact path (k stays below
// 2^36 and the reduction exact).
constexpr double kLargestPhase = 0x1p36;

// The sine's deviation from the reduced model, measured on the processor at
// under 0.54 units in the last place of the result; bounded by 2^-62·|v| plus
// a small absolute term for results near zero.
constexpr double kSineRelative = 0x1p-62;
constexpr double kSineAbsolute = 0x1p-66;

// π/2 and 2/π, each as the sum of two doubles, for the argument reduction.
constexpr double kPiOverTwoHigh = 1.57079632679489655800e+00;
constexpr double kPiOverTwoLow = 6.12323399573676603587e-17;
constexpr double kTwoOverPiHigh = 0x1.45f306dc9c883p-1;
constexpr double kTwoOverPiLow = -0x1.6b01ec5417056p-55;

// Splits an extended value into high and low doubles whose sum is exact (a
// 64-bit significand needs at most 53 + 11 bits).
struct Split {
  double high;
  double low;
};
Split SplitOf(long double x) {
  const double high = static_cast<double>(x);
  return {high, static_cast<double>(x - high)};
}

// The shapes this evaluation knows, each with its proof in fast_kernel.inc.
enum class FastShape { kSine, kSquare, kTriangle };

std::optional<FastShape> FastShapeOf(Waveform waveform) {
  switch (waveform) {
    case Waveform::kSine:
      return FastShape::kSine;
    case Waveform::kSquare:
      return FastShape::kSquare;
    case Waveform::kTriangular:
      return FastShape::kTriangle;
    case Waveform::kWhiteNoise:
    case Waveform::kPinkNoise:
      break;  // not a tone
  }
  return std::nullopt;
}

// The laws this evaluation knows, whose phases fast_kernel.inc bounds: the
// linear one, and the exponential ones where they grow (f1 ≠ f0; the
// constant tone they give otherwise is left to the exact path).
bool CoversLaw(const ToneTerms& terms) {
  switch (terms.law) {
    case SweepLaw::kLinear:
      return true;
    case SweepLaw::kLogarithmic:
    case SweepLaw::kLogarithmicSync:
      return terms.logGrowth != 0.0L;
  }
  return false;
}

struct Terms {
  FastShape shape;
  double count;
  double inverseCount;
  double span;
  double start;
  double sweep;  // the factor on m: 0.5 or 1, so that m·sweep is exact
  Split peak;
  Split twoPi;
  Split oneOverRate;
  double squareHigh;  // the square's two samples: ±peak rounded by the processor
  double squareLow;
  bool logarithmic;  // the exponential law, with its two terms
  Split growth;
  Split logScale;
};

// For a tone that FastSamplesCover covers.
Terms TermsOf(const ToneTerms& terms) {
  return {*FastShapeOf(terms.waveform),
          static_cast<double>(terms.count),
          1.0 / static_cast<double>(terms.count),
          static_cast<double>(terms.span),
          static_cast<double>(terms.start),
          static_cast<double>(terms.sweepFactor),
          SplitOf(terms.peak),
          SplitOf(x87::kTwoPi),
          SplitOf(terms.oneOverRate),
          static_cast<double>(x87::RoundToInteger(terms.peak)),
          static_cast<double>(x87::RoundToInteger(-terms.peak)),
          IsLogarithmic(terms.law),
          SplitOf(terms.logGrowth),
          SplitOf(terms.logScale)};
}

#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace four {
#include "signal/fast_lanes_avx2.inc"
// The evaluation, in these lanes.
#include "signal/fast_kernel.inc"

// One lane of the estimates, for their tests; every lane width computes the
// same in each lane.
Estimate EstimateSine(double heldPhase) {
  V error;
  const V value = Sine(All(heldPhase), All(0.0), All(0.0), error);
  return {FirstLane(value), 0.0, FirstLane(error)};
}

Estimate EstimateTriangleSine(double heldPhase) {
  V low;
  V error;
  const V value = TriangleSine(AngleOf(All(heldPhase)), low, error);
  return {FirstLane(value), FirstLane(low), FirstLane(error)};
}

Estimate EstimateTriangle(double heldPhase, double heldSine) {
  V low;
  V error;
  const V value = Triangle(AngleOf(All(heldPhase)), All(heldSine), low, error);
  return {FirstLane(value), FirstLane(low), FirstLane(error)};
}
}  // namespace four
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx2,fma")
namespace sixteen {
#include "signal/fast_lanes_avx512.inc"
// The evaluation, in these lanes.
#include "signal/fast_kernel.inc"
}  // namespace sixteen
#pragma GCC pop_options

}  // namespace

bool FastSamplesSupported() {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported;
}

bool DefaultFloatingPointEnvironment() {
  return x87::CurrentFloatingPointControl() == x87::kSynthesisControl;
}

bool FastSamplesCover(const ToneTerms& terms) {
  const long double limit = 2147483647.0L;
  return FastShapeOf(terms.waveform) && CoversLaw(terms) && terms.integer && terms.peak <= limit &&
         terms.peak >= -limit;
}

bool SixteenLanesSupported() {
  static const bool supported = FastSamplesSupported() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512dq") &&
                                __builtin_cpu_supports("avx512vl");
  return supported;
}

std::int64_t FastSamples(const ToneTerms& terms, std::int32_t first, std::int32_t last,
                         std::int32_t* out, std::int32_t* current, FastLanes lanes) {
  const Terms t = TermsOf(terms);
  if (lanes == FastLanes::kWidest && SixteenLanesSupported()) {
    return sixteen::Evaluate(terms, t, first, last, out, current);
  }
  return four::Evaluate(terms, t, first, last, out, current);
}

Estimate EstimateSine(double heldPhase) {
  return four::EstimateSine(heldPhase);
}

Estimate EstimateTriangleSine(double heldPhase) {
  return four::EstimateTriangleSine(heldPhase);
}

Estimate EstimateTriangle(double heldPhase, double heldSine) {
  return four::EstimateTriangle(heldPhase, heldSine);
}

}  // namespace sonavel
