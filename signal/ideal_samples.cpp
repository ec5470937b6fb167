#include "signal/ideal_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include <immintrin.h>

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
// the polynomials to 2^-52 (their rounding and the terms left out), the
// products to 2^-53 each. The margin is eight.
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

// Four lanes of doubles, and pairs of them.
using V = __m256d;
struct VPair {
  V high;
  V low;
};

inline V All(double x) {
  return _mm256_set1_pd(x);
}

inline VPair TwoSum(V a, V b) {
  const V s = _mm256_add_pd(a, b);
  const V bb = _mm256_sub_pd(s, a);
  return {s, _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(s, bb)), _mm256_sub_pd(b, bb))};
}

inline VPair FastTwoSum(V a, V b) {
  const V s = _mm256_add_pd(a, b);
  return {s, _mm256_sub_pd(b, _mm256_sub_pd(s, a))};
}

// Within 2^-104 relative of the product of the pairs (the FMA gives the
// product's error exactly).
inline VPair Multiply(VPair a, VPair b) {
  const V p = _mm256_mul_pd(a.high, b.high);
  V e = _mm256_fmsub_pd(a.high, b.high, p);
  e = _mm256_add_pd(e, _mm256_add_pd(_mm256_mul_pd(a.high, b.low), _mm256_mul_pd(a.low, b.high)));
  return FastTwoSum(p, e);
}

inline V Abs(V x) {
  return _mm256_andnot_pd(All(-0.0), x);
}
inline V Nearest(V x) {
  return _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
inline V Select(V mask, V yes, V no) {
  return _mm256_blendv_pd(no, yes, mask);
}
inline V Equal(V a, V b) {
  return _mm256_cmp_pd(a, b, _CMP_EQ_OQ);
}
inline V Below(V a, V b) {
  return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
}
inline V AtMost(V a, V b) {
  return _mm256_cmp_pd(a, b, _CMP_LE_OQ);
}

// sin x and cos x for |x| <= π/4 (and a little beyond) by their Taylor
// polynomials to x^15 and x^16 (the rest below 2^-54 and 2^-59), by
// Horner's rule.
inline V Horner(V x2, std::initializer_list<double> coefficients) {
  V s = All(*coefficients.begin());
  for (auto c = coefficients.begin() + 1; c != coefficients.end(); ++c)
    s = _mm256_add_pd(_mm256_mul_pd(s, x2), All(*c));
  return s;
}

inline V SinPolynomial(V x) {
  const V x2 = _mm256_mul_pd(x, x);
  const V s = Horner(x2, {-1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0,
                          1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0});
  return _mm256_add_pd(x, _mm256_mul_pd(x, _mm256_mul_pd(s, x2)));
}

inline V CosPolynomial(V x) {
  const V x2 = _mm256_mul_pd(x, x);
  const V c = Horner(x2, {1.0 / 20922789888000.0, -1.0 / 87178291200.0, 1.0 / 479001600.0,
                          -1.0 / 3628800.0, 1.0 / 40320.0, -1.0 / 720.0, 1.0 / 24.0, -0.5});
  return _mm256_add_pd(All(1.0), _mm256_mul_pd(c, x2));
}

// One chunk's samples on their way: the sine's angle and quarter (0 to 4),
// or the shape itself; and whether the estimate can be used (all bits set).
struct alignas(32) Chunk {
  double angle[kChunk];
  double quarter[kChunk];
  double shape[kChunk];
  double usable[kChunk];
  // For the sine of a rational phase: 1 or -1 where it is exactly ±1/2
  // (a turn of k/12), else 0.
  double half[kChunk];
};

// The sine's shape from its angle and quarter: sin, cos, -sin, -cos, sin.
void SineShapes(Chunk& c, int count) {
  for (int i = 0; i < count; i += 4) {
    const V x = _mm256_load_pd(&c.angle[i]);
    const V q = _mm256_load_pd(&c.quarter[i]);
    const V odd = _mm256_or_pd(Equal(q, All(1.0)), Equal(q, All(3.0)));
    const V value = Select(odd, CosPolynomial(x), SinPolynomial(x));
    const V negative = _mm256_or_pd(Equal(q, All(2.0)), Equal(q, All(3.0)));
    _mm256_store_pd(&c.shape[i], Select(negative, _mm256_sub_pd(All(0.0), value), value));
  }
}

// The rational phase: the residue A(m) = (a·m + b·m²) mod den of four
// samples side by side, lane j at m0 + j + 4i, each carried from sample to
// sample four on by its differences, in whole numbers:
// A(m+4) - A(m) = 4a + 16b + 8b·m, whose own step is 32b.
struct Residues {
  __m256i value;
  __m256i step;
  __m256i stepOfStep;
  std::uint64_t den;
};

std::uint64_t Modulo(__int128 x, std::uint64_t den) {
  const __int128 d = static_cast<__int128>(den);
  const __int128 r = x % d;
  return static_cast<std::uint64_t>(r < 0 ? r + d : r);
}

Residues ResiduesFrom(const IdealTerms& t, std::int64_t m) {
  // A(m) to A(m+7), each from the one before by A(m+1) - A(m) = a + b·(2m + 1),
  // whose own step is 2b: few divisions of 128 bits.
  const std::uint64_t den = t.den;
  const auto add = [den](std::uint64_t x, std::uint64_t y) {
    const std::uint64_t sum = x + y;  // below 2^64
    return sum >= den ? sum - den : sum;
  };
  std::uint64_t residues[8];
  residues[0] = PhaseResidue(t, m);
  std::uint64_t step = Modulo(t.a + t.b * (2 * static_cast<__int128>(m) + 1), den);
  const std::uint64_t stepOfStep = Modulo(2 * t.b, den);
  for (int j = 1; j < 8; ++j) {
    residues[j] = add(residues[j - 1], step);
    step = add(step, stepOfStep);
  }
  alignas(32) std::uint64_t value[4];
  alignas(32) std::uint64_t fourOn[4];
  for (int j = 0; j < 4; ++j) {
    value[j] = residues[j];
    fourOn[j] = add(residues[j + 4], den - residues[j]);  // A(m+j+4) - A(m+j)
  }
  const auto stepOfFour = static_cast<long long>(Modulo(32 * t.b, den));
  return {_mm256_load_si256(reinterpret_cast<const __m256i*>(value)),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(fourOn)),
          _mm256_set1_epi64x(stepOfFour), den};
}

// (a + b) mod den for a, b in [0, den), den < 2^63.
inline __m256i AddModulo(__m256i a, __m256i b, __m256i den) {
  const __m256i less = _mm256_sub_epi64(_mm256_add_epi64(a, b), den);  // in [-den, den)
  const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), less);
  return _mm256_add_epi64(less, _mm256_and_si256(negative, den));
}

// The nearest double of each signed whole number (|n| < 2^63): its
// magnitude's two halves exactly, added with one rounding, and its sign.
inline V DoubleOf(__m256i n) {
  const __m256i sign = _mm256_cmpgt_epi64(_mm256_setzero_si256(), n);
  const __m256i magnitude = _mm256_sub_epi64(_mm256_xor_si256(n, sign), sign);
  const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000);  // 2^52
  const V high = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(magnitude, 32), exponent)),
      All(0x1p52));
  const V low =
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(
                        _mm256_and_si256(magnitude, _mm256_set1_epi64x(0xFFFFFFFF)), exponent)),
                    All(0x1p52));
  const V value = _mm256_add_pd(_mm256_mul_pd(high, All(0x1p32)), low);
  return _mm256_xor_pd(value, _mm256_and_pd(_mm256_castsi256_pd(sign), All(-0.0)));
}

// The residues of `count` samples (rounded up to whole lanes), their quarters
// q (the nearest of 4·residue/den) and rests u = n/(4·den), n = 4·residue -
// q·den, and from those the shapes.
template <Waveform kWaveform>
void RationalShapes(Residues& r, Chunk& c, int count) {
  // q is the number of these residues reached: 8·residue >= (2k + 1)·den.
  const unsigned __int128 d = r.den;
  __m256i quarters[4];
  for (int k = 0; k < 4; ++k)
    quarters[k] = _mm256_set1_epi64x(static_cast<long long>(((2 * k + 1) * d + 7) / 8 - 1));
  // A sine is ±1/2 exactly at the residues k·den/12 for k = 1, 5 (+1/2) and
  // 7, 11 (-1/2), whole numbers only when 12 divides den; den itself is
  // never reached.
  __m256i sixths[4];
  for (int k = 0; k < 4; ++k) {
    const std::uint64_t at =
        r.den % 12 == 0 ? r.den / 12 * (k < 2 ? 1 + 4 * k : 7 + 4 * (k - 2)) : r.den;
    sixths[k] = _mm256_set1_epi64x(static_cast<long long>(at));
  }
  const __m256i den = _mm256_set1_epi64x(static_cast<long long>(r.den));
  const __m256i halfDen = _mm256_set1_epi64x(static_cast<long long>(r.den / 2));
  const double wholeDen = static_cast<double>(r.den);
  const V angleOfUnit = All(kTwoPi / (4.0 * wholeDen));
  const V oneOverDen = All(1.0 / wholeDen);
  const V whole = All(wholeDen);
  for (int i = 0; i < count; i += 4) {
    const __m256i residue = r.value;
    r.value = AddModulo(r.value, r.step, den);
    r.step = AddModulo(r.step, r.stepOfStep, den);

    __m256i reached = _mm256_setzero_si256();   // -q
    __m256i multiple = _mm256_setzero_si256();  // q·den
    for (const __m256i& quarter : quarters) {
      const __m256i past = _mm256_cmpgt_epi64(residue, quarter);
      reached = _mm256_add_epi64(reached, past);
      multiple = _mm256_add_epi64(multiple, _mm256_and_si256(past, den));
    }
    // 4·residue - q·den lies within ±den/2: its low 64 bits are the number.
    const V n = DoubleOf(_mm256_sub_epi64(_mm256_slli_epi64(residue, 2), multiple));
    // q, from 0 to 4, as a double: the whole number in a significand.
    const V q = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_sub_epi64(_mm256_setzero_si256(), reached),
                                            _mm256_set1_epi64x(0x4330000000000000))),
        All(0x1p52));
    _mm256_store_pd(&c.usable[i], Equal(q, q));
    if constexpr (kWaveform == Waveform::kSine) {
      _mm256_store_pd(&c.angle[i], _mm256_mul_pd(n, angleOfUnit));
      _mm256_store_pd(&c.quarter[i], q);
      const __m256i up = _mm256_or_si256(_mm256_cmpeq_epi64(residue, sixths[0]),
                                         _mm256_cmpeq_epi64(residue, sixths[1]));
      const __m256i down = _mm256_or_si256(_mm256_cmpeq_epi64(residue, sixths[2]),
                                           _mm256_cmpeq_epi64(residue, sixths[3]));
      _mm256_store_pd(&c.half[i],
                      _mm256_or_pd(_mm256_and_pd(_mm256_castsi256_pd(up), All(1.0)),
                                   _mm256_and_pd(_mm256_castsi256_pd(down), All(-1.0))));
    } else if constexpr (kWaveform == Waveform::kSquare) {
      // +1 from turn 0 to turn 1/2, both included: residue <= den/2.
      const V past = _mm256_castsi256_pd(_mm256_cmpgt_epi64(residue, halfDen));
      _mm256_store_pd(&c.shape[i], Select(past, All(-1.0), All(1.0)));
    } else {
      // The triangle: n, den - |n|, -n, |n| - den in the quarters 0 (and
      // 4), 1, 2, 3, over den.
      const V a = Abs(n);
      V tn = Select(Equal(q, All(1.0)), _mm256_sub_pd(whole, a), n);
      tn = Select(Equal(q, All(2.0)), _mm256_sub_pd(All(0.0), n), tn);
      tn = Select(Equal(q, All(3.0)), _mm256_sub_pd(a, whole), tn);
      _mm256_store_pd(&c.shape[i], _mm256_mul_pd(tn, oneOverDen));
    }
  }
}

// The exponential phase: scale·e^(m·growth) in kChains products (two lanes
// of four) carried by e^(kChains·growth), each a pair of doubles.
struct Growths {
  VPair value[kChains / 4];
  VPair step;
  VPair scale;
  double zeroMargin;  // the square's sign is left open this near a zero
};

Growths GrowthsFrom(const IdealTerms& t, std::int64_t m) {
  Pair chains[kChains];
  const Pair one = PairOf(t.stepOne);
  chains[0] = PairOf(t.scale * PhaseGrowth(t, m));
  for (int j = 1; j < kChains; ++j) {
    const VPair p =
        Multiply({All(chains[j - 1].high), All(chains[j - 1].low)}, {All(one.high), All(one.low)});
    chains[j] = {_mm256_cvtsd_f64(p.high), _mm256_cvtsd_f64(p.low)};
  }
  Growths g{};
  for (int k = 0; k < kChains / 4; ++k) {
    const Pair* c = &chains[4 * k];
    g.value[k] = {_mm256_setr_pd(c[0].high, c[1].high, c[2].high, c[3].high),
                  _mm256_setr_pd(c[0].low, c[1].low, c[2].low, c[3].low)};
  }
  static_assert(kChains == 8, "the terms carry e^(8·growth)");
  const Pair step = PairOf(t.stepEight);
  const Pair scale = PairOf(t.scale);
  g.step = {All(step.high), All(step.low)};
  g.scale = {All(scale.high), All(scale.low)};
  return g;
}

template <Waveform kWaveform>
void ExponentialShapes(Growths& g, Chunk& c, int count) {
  for (int i = 0; i < count; i += 4) {
    VPair& e = g.value[(i / 4) % (kChains / 4)];
    // turns = scale·e^(m·growth) - scale.
    const VPair less = TwoSum(e.high, _mm256_sub_pd(All(0.0), g.scale.high));
    const VPair turns =
        FastTwoSum(less.high, _mm256_add_pd(less.low, _mm256_sub_pd(e.low, g.scale.low)));
    e = Multiply(e, g.step);

    V usable = Below(Abs(turns.high), All(0x1p50));
    const V whole = _mm256_floor_pd(turns.high);
    const VPair f = FastTwoSum(_mm256_sub_pd(turns.high, whole), turns.low);  // the first exact
    const V q = Nearest(_mm256_mul_pd(f.high, All(4.0)));
    // The difference is exact.
    const V u = _mm256_add_pd(_mm256_sub_pd(f.high, _mm256_mul_pd(q, All(0.25))), f.low);
    if constexpr (kWaveform == Waveform::kSine) {
      _mm256_store_pd(&c.angle[i], _mm256_mul_pd(u, All(kTwoPi)));
      _mm256_store_pd(&c.quarter[i], q);
    } else if constexpr (kWaveform == Waveform::kSquare) {
      // +1 from turn 0 to 1/2; next to those zeros the bound cannot tell.
      const V positive =
          _mm256_or_pd(AtMost(q, All(1.0)), _mm256_and_pd(Equal(q, All(2.0)), AtMost(u, All(0.0))));
      _mm256_store_pd(&c.shape[i], Select(positive, All(1.0), All(-1.0)));
      const V odd = _mm256_or_pd(Equal(q, All(1.0)), Equal(q, All(3.0)));
      const V nearZero =
          _mm256_and_pd(Below(Abs(u), All(g.zeroMargin)), _mm256_andnot_pd(odd, Equal(q, q)));
      usable = _mm256_andnot_pd(nearZero, usable);
    } else {
      // The triangle: 4u, 1 - 4|u|, -4u, -1 + 4|u| in the quarters 0 (and
      // 4), 1, 2, 3.
      const V four = _mm256_mul_pd(u, All(4.0));
      const V a = Abs(four);
      V shape = Select(Equal(q, All(1.0)), _mm256_sub_pd(All(1.0), a), four);
      shape = Select(Equal(q, All(2.0)), _mm256_sub_pd(All(0.0), four), shape);
      shape = Select(Equal(q, All(3.0)), _mm256_sub_pd(a, All(1.0)), shape);
      _mm256_store_pd(&c.shape[i], shape);
    }
    _mm256_store_pd(&c.usable[i], usable);
  }
}

// Multiplies the chunk's shapes by the fade's weights, sin²((π/2)·j/F), the
// sine of the angle to π/4 and the cosine of its complement above: each
// within 2^-49, so the bound of a faded sample is twice the shape's.
void Fade(const IdealTerms& t, std::int64_t m, Chunk& c, int lanes) {
  alignas(32) double angles[kChunk];
  alignas(32) double complements[kChunk];
  const double oneOverF = 1.0 / static_cast<double>(t.fadeFrames);
  for (int i = 0; i < lanes; ++i) {
    const std::int64_t at = m + i;
    const std::int64_t j = at <= t.fadeFrames ? at - 1 : t.count - at;
    const bool faded = j < t.fadeFrames;
    angles[i] = faded ? static_cast<double>(j) * oneOverF : 1.0;  // y = j/F
    complements[i] = faded ? static_cast<double>(t.fadeFrames - j) * oneOverF : 0.0;
  }
  const V halfPi = All(kTwoPi / 4);
  for (int i = 0; i < lanes; i += 4) {
    const V y = _mm256_load_pd(&angles[i]);
    const V low = AtMost(y, All(0.5));
    const V s = Select(low, SinPolynomial(_mm256_mul_pd(y, halfPi)),
                       CosPolynomial(_mm256_mul_pd(_mm256_load_pd(&complements[i]), halfPi)));
    const V weight = _mm256_mul_pd(s, s);
    _mm256_store_pd(&c.shape[i], _mm256_mul_pd(_mm256_load_pd(&c.shape[i]), weight));
  }
}

// Rounds the chunk's estimates where their bounds allow; returns for each
// lane of four a mask of the decided ones.
// A shape of exactly 0 from the rational phase is exact (a zero of the sine
// or the triangle at a whole or half turn): its bound is 0, so that a float
// zero needs no exact evaluation.
inline V ErrorOf(V shape, V error, bool rational) {
  return rational ? _mm256_andnot_pd(Equal(shape, All(0.0)), error) : error;
}

int RoundIntegers(const Chunk& c, int i, V peak, V error, std::int32_t* out) {
  const V v = _mm256_mul_pd(peak, _mm256_load_pd(&c.shape[i]));
  const V low = Nearest(_mm256_sub_pd(v, error));
  const V high = Nearest(_mm256_add_pd(v, error));
  const V decided = _mm256_and_pd(_mm256_and_pd(Equal(low, high), _mm256_load_pd(&c.usable[i])),
                                  AtMost(Abs(low), All(2147483647.0)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm256_cvtpd_epi32(_mm256_and_pd(decided, low)));
  return _mm256_movemask_pd(decided);
}

int RoundFloats(const Chunk& c, int i, V peak, V error, bool rational, float* out) {
  const V shape = _mm256_load_pd(&c.shape[i]);
  const V v = _mm256_mul_pd(peak, shape);
  error = ErrorOf(shape, error, rational);
  const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(v, error));
  const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(v, error));
  const __m128 same = _mm_cmpeq_ps(low, high);
  _mm_storeu_ps(out, _mm_add_ps(low, _mm_setzero_ps()));  // a zero is +0
  return _mm_movemask_ps(same) & _mm256_movemask_pd(_mm256_load_pd(&c.usable[i]));
}

template <Waveform kWaveform>
std::int64_t Evaluate(const IdealTerms& t, std::int32_t first, std::int32_t last,
                      std::int32_t* integers, float* floats, std::int32_t* current) {
  const auto peakValue = static_cast<double>(t.peak);
  double errorValue = std::fabs(peakValue) * kShapeError;
  if (!t.rational) {
    // The phase's own error, and the products' (2^-104 each over a block,
    // relative to the largest phase), times the shape's steepest slope, 2π.
    const double turns = static_cast<double>(t.turnsError) + t.largestTurns * 0x1p-88;
    errorValue += std::fabs(peakValue) * 8.0 * turns;
  }
  const V peak = All(peakValue);
  const V error = All(errorValue);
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
  // ±peak/2, the exact ties of the sine, where the encoding holds them (a
  // gain past full scale leaves the error to IdealSample).
  const Quad halfOfPeak = t.peak / 2;
  const bool halvesHeld = !integer || binary128::Abs(halfOfPeak) < static_cast<Quad>(0x1p31);
  IdealValue halfPeak[2];
  if (halvesHeld)
    halfPeak[0] = RoundExactly(t, halfOfPeak), halfPeak[1] = RoundExactly(t, -halfOfPeak);
  Chunk chunk;
  alignas(16) std::int32_t chunkIntegers[kChunk];
  alignas(16) float chunkFloats[kChunk];
  std::int64_t exact = 0;
  for (std::int64_t m = first; m <= last; m += kChunk) {
    const int count = static_cast<int>(std::min<std::int64_t>(kChunk, last - m + 1));
    const int lanes = (count + 3) & ~3;
    if (t.rational) {
      RationalShapes<kWaveform>(residues, chunk, lanes);
    } else {
      ExponentialShapes<kWaveform>(growths, chunk, lanes);
    }
    if constexpr (kWaveform == Waveform::kSine) SineShapes(chunk, lanes);
    const bool inFade = InIdealFade(t, m) || InIdealFade(t, m + lanes - 1);
    if (inFade) Fade(t, m, chunk, lanes);
    const V bound = inFade ? _mm256_add_pd(error, error) : error;
    int decided[kChunk / 4];
    for (int i = 0; i < lanes; i += 4) {
      decided[i / 4] = integer ? RoundIntegers(chunk, i, peak, bound, &chunkIntegers[i])
                               : RoundFloats(chunk, i, peak, bound, t.rational, &chunkFloats[i]);
    }
    // The decided samples in place first, so that an error from the exact
    // evaluation below leaves every sample before it.
    std::int32_t* toIntegers = integers ? integers + (m - first) : nullptr;
    float* toFloats = floats ? floats + (m - first) : nullptr;
    if (integer) {
      std::memcpy(toIntegers, chunkIntegers, sizeof(std::int32_t) * count);
    } else {
      std::memcpy(toFloats, chunkFloats, sizeof(float) * count);
    }
    for (int i = 0; i < lanes; i += 4) {
      if (decided[i / 4] == 0xF) continue;
      for (int k = i; k < i + 4 && k < count; ++k) {
        if (decided[i / 4] >> (k - i) & 1) continue;
        *current = static_cast<std::int32_t>(m + k);
        const bool tie = kWaveform == Waveform::kSine && t.rational && halvesHeld &&
                         chunk.half[k] != 0.0 && !InIdealFade(t, m + k);
        const IdealValue value =
            tie ? halfPeak[chunk.half[k] > 0.0 ? 0 : 1] : IdealSample(t, m + k);
        if (integer) {
          toIntegers[k] = value.integer;
        } else {
          toFloats[k] = value.real;
        }
        if (!tie) ++exact;
      }
    }
  }
  return exact;
}

#pragma GCC pop_options

}  // namespace

std::int64_t IdealSamples(const IdealTerms& terms, std::int32_t first, std::int32_t last,
                          std::int32_t* integers, float* floats, std::int32_t* current) {
  switch (terms.waveform) {
    case Waveform::kSine:
      return Evaluate<Waveform::kSine>(terms, first, last, integers, floats, current);
    case Waveform::kSquare:
      return Evaluate<Waveform::kSquare>(terms, first, last, integers, floats, current);
    case Waveform::kTriangular:
      return Evaluate<Waveform::kTriangular>(terms, first, last, integers, floats, current);
    case Waveform::kWhiteNoise:
    case Waveform::kPinkNoise:
      break;  // no phase: made by noise.h
  }
  // A shape without its vector lanes: every sample exact.
  for (std::int32_t m = first; m <= last; ++m) {
    *current = m;
    const IdealValue value = IdealSample(terms, m);
    if (integers) integers[m - first] = value.integer;
    if (floats) floats[m - first] = value.real;
  }
  return last - first + 1;
}

}  // namespace sonavel
