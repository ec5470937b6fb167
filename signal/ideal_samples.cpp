#include "signal/ideal_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Every double below approximates a binary128 or exact value of
// ideal_sample.cpp, with a bound on the distance between the two; the bounds
// are several times the analysis' worst case. Contraction of a·b + c into
// one rounding is off for this file: the analysis counts every rounding, and
// the explicit FMAs are exact steps.

namespace sonavel {
namespace {

using binary128::Quad;

constexpr int kChunk = 256;
constexpr int kChains = 8;  // the exponential phase's independent products

// Relative to the peak, every estimate of the shape (and so the sample
// divided by the peak) is within 2^-50: the phase to 2^-52 of a turn times 2π,
// the polynomials to 2^-52, the products to 2^-53 each. The margin is eight.
constexpr double kShapeError = 0x1p-47;

constexpr double kTwoPi = 0x1.921fb54442d18p+2;

struct Pair {
  double high;
  double low;
};

Pair PairOf(Quad q) {
  const auto high = static_cast<double>(q);
  return {high, static_cast<double>(q - high)};
}

#pragma GCC push_options
#pragma GCC target("avx2,fma")

inline Pair TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

inline Pair FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Within 2^-104 relative of the product of the pairs.
inline Pair Multiply(Pair a, Pair b) {
  const double p = a.high * b.high;
  double e = __builtin_fma(a.high, b.high, -p);
  e += a.high * b.low + a.low * b.high;
  return FastTwoSum(p, e);
}

// sin x and cos x for |x| <= π/4 (and a little beyond) by their Taylor
// polynomials to x^17 and x^18 (the rest below 2^-63), by Horner's rule.
inline double SinPolynomial(double x) {
  const double x2 = x * x;
  double s = 1.0 / 355687428096000.0;
  s = s * x2 - 1.0 / 1307674368000.0;
  s = s * x2 + 1.0 / 6227020800.0;
  s = s * x2 - 1.0 / 39916800.0;
  s = s * x2 + 1.0 / 362880.0;
  s = s * x2 - 1.0 / 5040.0;
  s = s * x2 + 1.0 / 120.0;
  s = s * x2 - 1.0 / 6.0;
  return x + x * (s * x2);
}

inline double CosPolynomial(double x) {
  const double x2 = x * x;
  double c = -1.0 / 6402373705728000.0;
  c = c * x2 + 1.0 / 20922789888000.0;
  c = c * x2 - 1.0 / 87178291200.0;
  c = c * x2 + 1.0 / 479001600.0;
  c = c * x2 - 1.0 / 3628800.0;
  c = c * x2 + 1.0 / 40320.0;
  c = c * x2 - 1.0 / 720.0;
  c = c * x2 + 1.0 / 24.0;
  c = c * x2 - 0.5;
  return 1.0 + c * x2;
}

// One chunk's samples on their way: the sine's angle and quarter, or the
// shape itself; and whether the estimate can be used.
struct Chunk {
  double angle[kChunk];
  double quarter[kChunk];
  double shape[kChunk];
  bool usable[kChunk];
};

// The sine's shape from its angle and quarter (branch-free, so the loop runs
// in vector lanes).
void SineShapes(Chunk& c, int count) {
  for (int i = 0; i < count; ++i) {
    const double x = c.angle[i];
    const double q = c.quarter[i];
    const double s = SinPolynomial(x);
    const double k = CosPolynomial(x);
    const double odd = q - 2.0 * std::floor(q * 0.5);  // q mod 2
    const double value = odd != 0.0 ? k : s;
    c.shape[i] = (q == 2.0 || q == 3.0) ? -value : value;
  }
}

// The rational phase: the residue (a·m + b·m²) mod den carried from sample to
// sample by its first and second differences, in whole numbers.
struct Residues {
  std::uint64_t value;
  std::uint64_t step;
  std::uint64_t stepOfStep;
  std::uint64_t den;
};

Residues ResiduesFrom(const IdealTerms& t, std::int64_t m) {
  const __int128 d = static_cast<__int128>(t.den);
  const std::uint64_t r = PhaseResidue(t, m);
  // A(m+1) - A(m) = a + b·(2m + 1); its own step is 2b.
  __int128 step = (t.a % d + (t.b % d) * ((2 * m + 1) % d)) % d;
  if (step < 0) step += d;
  __int128 stepOfStep = (2 * t.b) % d;
  if (stepOfStep < 0) stepOfStep += d;
  return {r, static_cast<std::uint64_t>(step), static_cast<std::uint64_t>(stepOfStep), t.den};
}

void RationalShapes(const IdealTerms& t, Residues& r, Chunk& c, int count) {
  const double den = static_cast<double>(r.den);
  const double fourOverDen = 4.0 / den;
  const double oneOverDen = 1.0 / den;
  const double angleOfUnit = kTwoPi / (4.0 * den);
  for (int i = 0; i < count; ++i) {
    const std::uint64_t residue = r.value;
    r.value += r.step;
    if (r.value >= r.den) r.value -= r.den;
    r.step += r.stepOfStep;
    if (r.step >= r.den) r.step -= r.den;

    const double q = std::nearbyint(static_cast<double>(residue) * fourOverDen);
    const auto n = static_cast<std::int64_t>(static_cast<__int128>(residue) * 4 -
                                             static_cast<__int128>(q) * r.den);
    c.usable[i] = true;
    switch (t.waveform) {
      case Waveform::kSine:
        c.angle[i] = static_cast<double>(n) * angleOfUnit;
        c.quarter[i] = q;
        break;
      case Waveform::kSquare:
        c.shape[i] = 2 * static_cast<unsigned __int128>(residue) <= r.den ? 1.0 : -1.0;
        break;
      case Waveform::kTriangular:
      case Waveform::kWhiteNoise:
      case Waveform::kPinkNoise: {  // the triangle: noises never come here
        const std::int64_t d = static_cast<std::int64_t>(r.den);
        const std::int64_t a = n < 0 ? -n : n;
        const std::int64_t tn = q == 1.0 ? d - a : q == 2.0 ? -n : q == 3.0 ? a - d : n;
        c.shape[i] = static_cast<double>(tn) * oneOverDen;
      }
    }
  }
}

// The exponential phase: e^(m·growth) in kChains products carried by
// e^(kChains·growth), each a pair of doubles.
struct Growths {
  Pair value[kChains];
  Pair step;
  Pair scale;
  double zeroMargin;  // the square's sign is left open this near a zero
};

Growths GrowthsFrom(const IdealTerms& t, std::int64_t m) {
  Growths g{};
  const Pair one = PairOf(binary128::Exp(t.growth));
  g.value[0] = PairOf(PhaseGrowth(t, m));
  for (int j = 1; j < kChains; ++j) g.value[j] = Multiply(g.value[j - 1], one);
  g.step = PairOf(binary128::Exp(t.growth * kChains));
  g.scale = PairOf(t.scale);
  return g;
}

void ExponentialShapes(const IdealTerms& t, Growths& g, Chunk& c, int count) {
  for (int i = 0; i < count; ++i) {
    Pair& e = g.value[i % kChains];
    const Pair less = TwoSum(e.high, -1.0);
    const Pair turns = Multiply(g.scale, FastTwoSum(less.high, less.low + e.low));
    e = Multiply(e, g.step);

    c.usable[i] = std::fabs(turns.high) < 0x1p50;
    const double whole = std::floor(turns.high);
    const Pair f = FastTwoSum(turns.high - whole, turns.low);  // the first exact
    const double q = std::nearbyint(f.high * 4.0);
    const double u = (f.high - q * 0.25) + f.low;  // the difference exact
    switch (t.waveform) {
      case Waveform::kSine:
        c.angle[i] = u * kTwoPi;
        c.quarter[i] = q;
        break;
      case Waveform::kSquare:
        // +1 from turn 0 to 1/2; next to those the bound cannot tell.
        c.shape[i] = (q <= 1.0 || (q == 2.0 && u <= 0.0)) ? 1.0 : -1.0;
        if (std::fabs(u) < g.zeroMargin && q != 1.0 && q != 3.0) c.usable[i] = false;
        break;
      case Waveform::kTriangular:
      case Waveform::kWhiteNoise:
      case Waveform::kPinkNoise: {  // the triangle: noises never come here
        const double four = 4.0 * u;
        c.shape[i] = q == 1.0   ? 1.0 - std::fabs(four)
                     : q == 2.0 ? -four
                     : q == 3.0 ? std::fabs(four) - 1.0
                                : four;
      }
    }
  }
}

// Rounds the chunk's estimates where their bounds allow; the rest are marked.
void RoundIntegers(const Chunk& c, int count, double peak, double error, std::int32_t* out,
                   bool* decided) {
  for (int i = 0; i < count; ++i) {
    const double v = peak * c.shape[i];
    const double low = std::nearbyint(v - error);
    const double high = std::nearbyint(v + error);
    decided[i] = c.usable[i] && low == high && std::fabs(low) <= 2147483647.0;
    out[i] = decided[i] ? static_cast<std::int32_t>(low) : 0;
  }
}

void RoundFloats(const Chunk& c, int count, double peak, double error, float* out, bool* decided) {
  for (int i = 0; i < count; ++i) {
    const double v = peak * c.shape[i];
    const auto low = static_cast<float>(v - error);
    const auto high = static_cast<float>(v + error);
    decided[i] = c.usable[i] && low == high;
    out[i] = low;
  }
}

std::int64_t Evaluate(const IdealTerms& t, std::int32_t first, std::int32_t last,
                      std::int32_t* integers, float* floats, std::int32_t* current) {
  const auto peak = static_cast<double>(t.peak);
  double error = std::fabs(peak) * kShapeError;
  if (!t.rational) {
    // The phase's own error, and the products' (2^-104 each over a block,
    // relative to the largest phase), times the shape's steepest slope, 2π.
    const double turns = static_cast<double>(t.turnsError) + t.largestTurns * 0x1p-88;
    error += std::fabs(peak) * 8.0 * turns;
  }
  const bool integer = t.encoding != SampleEncoding::kFloat32;
  Residues residues{};
  Growths growths{};
  if (t.rational) {
    residues = ResiduesFrom(t, first);
  } else {
    growths = GrowthsFrom(t, first);
    growths.zeroMargin =
        0x1p-40 + 8.0 * static_cast<double>(t.turnsError) + t.largestTurns * 0x1p-85;
  }
  Chunk chunk;
  bool decided[kChunk];
  std::int64_t exact = 0;
  for (std::int64_t m = first; m <= last; m += kChunk) {
    const int count = static_cast<int>(std::min<std::int64_t>(kChunk, last - m + 1));
    if (t.rational) {
      RationalShapes(t, residues, chunk, count);
    } else {
      ExponentialShapes(t, growths, chunk, count);
    }
    if (t.waveform == Waveform::kSine) SineShapes(chunk, count);
    std::int32_t* toIntegers = integers + (m - first);
    float* toFloats = floats + (m - first);
    if (integer) {
      RoundIntegers(chunk, count, peak, error, toIntegers, decided);
    } else {
      RoundFloats(chunk, count, peak, error, toFloats, decided);
    }
    for (int i = 0; i < count; ++i) {
      if (decided[i] && !InIdealFade(t, m + i)) continue;
      *current = static_cast<std::int32_t>(m + i);
      const IdealValue value = IdealSample(t, m + i);
      if (integer) {
        toIntegers[i] = value.integer;
      } else {
        toFloats[i] = value.real;
      }
      ++exact;
    }
  }
  return exact;
}

#pragma GCC pop_options

}  // namespace

std::int64_t IdealSamples(const IdealTerms& terms, std::int32_t first, std::int32_t last,
                          std::int32_t* integers, float* floats, std::int32_t* current) {
  return Evaluate(terms, first, last, integers, floats, current);
}

}  // namespace sonavel
