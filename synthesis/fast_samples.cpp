#include "synthesis/fast_samples.h"

#include <immintrin.h>

#include <cstring>

#include "synthesis/runtime_math.h"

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

// Rational and polynomial kernels with errors below 2^-58 on their intervals
// (the classic minimax coefficients for sine and cosine on [-π/4, π/4] and
// for arcsine on [0, 1/2]).
constexpr double kS1 = -1.66666666666666324348e-01, kS2 = 8.33333333332248946124e-03,
                 kS3 = -1.98412698298579493134e-04, kS4 = 2.75573137070700676789e-06,
                 kS5 = -2.50507602534068634195e-08, kS6 = 1.58969099521155010221e-10;
constexpr double kC1 = 4.16666666666666019037e-02, kC2 = -1.38888888888741095749e-03,
                 kC3 = 2.48015872894767294178e-05, kC4 = -2.75573143513906633035e-07,
                 kC5 = 2.08757232129817482790e-09, kC6 = -1.13596475577881948265e-11;
constexpr double kP0 = 1.66666666666666657415e-01, kP1 = -3.25565818622400915405e-01,
                 kP2 = 2.01212532134862925881e-01, kP3 = -4.00555345006794114027e-02,
                 kP4 = 7.91534994289814532176e-04, kP5 = 3.47933107596021167570e-05;
constexpr double kQ1 = -2.40339491173441421878e+00, kQ2 = 2.02094576023350569471e+00,
                 kQ3 = -6.88283971605453293030e-01, kQ4 = 7.70381505559019352791e-02;
constexpr double kPiOverTwoHigh = 1.57079632679489655800e+00;
constexpr double kPiOverTwoLow = 6.12323399573676603587e-17;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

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

#pragma GCC push_options
#pragma GCC target("avx2,fma")

using V = __m256d;

inline V All(double x) {
  return _mm256_set1_pd(x);
}
inline V Add(V a, V b) {
  return _mm256_add_pd(a, b);
}
inline V Sub(V a, V b) {
  return _mm256_sub_pd(a, b);
}
inline V Mul(V a, V b) {
  return _mm256_mul_pd(a, b);
}
inline V Fma(V a, V b, V c) {
  return _mm256_fmadd_pd(a, b, c);
}
inline V Abs(V a) {
  return _mm256_andnot_pd(All(-0.0), a);
}
inline V SignOf(V a) {
  return _mm256_and_pd(a, All(-0.0));
}
inline V And(V a, V b) {
  return _mm256_and_pd(a, b);
}
inline V Or(V a, V b) {
  return _mm256_or_pd(a, b);
}
inline V Less(V a, V b) {
  return _mm256_cmp_pd(a, b, _CMP_LT_OQ);
}
inline V Greater(V a, V b) {
  return _mm256_cmp_pd(a, b, _CMP_GT_OQ);
}
inline V Equal(V a, V b) {
  return _mm256_cmp_pd(a, b, _CMP_EQ_OQ);
}
inline V Pick(V mask, V ifTrue, V ifFalse) {
  return _mm256_blendv_pd(ifFalse, ifTrue, mask);
}
inline V Nearest(V a) {
  return _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// a + b = sum + error exactly.
inline V TwoSum(V a, V b, V& error) {
  const V sum = Add(a, b);
  const V bPart = Sub(sum, a);
  const V aPart = Sub(sum, bPart);
  error = Add(Sub(a, aPart), Sub(b, bPart));
  return sum;
}

// The value of a held real for a true value within `error` of high + low
// (|low| well below |high|), in the lanes of `decided` where the rounding into
// 40 bits is certain; other lanes are cleared from `decided`. A magnitude
// rounds up when the first dropped bit is set, so the held value is R for the
// half-open interval [R - half unit, R + half unit) of magnitudes, whose lower
// end is nearer below a power of two.
inline V Held(V high, V low, V error, V& decided) {
  const V sign = SignOf(high);
  const V a = Abs(high);
  const V aLow = _mm256_xor_pd(low, sign);
  const __m256i bits = _mm256_castpd_si256(a);
  const __m256i half = _mm256_set1_epi64x(0x1000);
  const __m256i r = _mm256_and_si256(_mm256_add_epi64(bits, half), _mm256_set1_epi64x(~0x1FFFLL));
  const V lowerEnd = _mm256_castsi256_pd(_mm256_sub_epi64(r, half));
  const V upperEnd = _mm256_castsi256_pd(_mm256_add_epi64(r, half));
  // Both differences are exact: the ends lie within a factor two of a.
  const V above = Add(Sub(a, lowerEnd), aLow);
  const V below = Sub(Sub(upperEnd, a), aLow);
  V sure = And(Greater(above, error), Greater(below, error));
  // Away from the underflow to zero and the overflow of the held format.
  sure = And(sure, And(Greater(a, All(0x1p-100)), Less(a, All(0x1p100))));
  // An exact zero holds as zero.
  const V zero = And(Equal(a, All(0.0)), And(Equal(aLow, All(0.0)), Equal(error, All(0.0))));
  decided = And(decided, Or(sure, zero));
  return Or(_mm256_castsi256_pd(r), sign);
}

// The nearest integer (ties to even) of a true value within `error` of x, in
// the lanes where it is certain.
inline V Rounded(V x, V error, V& decided) {
  const V lower = Nearest(Sub(x, error));
  const V upper = Nearest(Add(x, error));
  decided = And(decided, Equal(lower, upper));
  return lower;
}

// The processor's sine of a phase high + low (|low| <= 2^-50·|high|, |high|
// < kLargestPhase), with a bound on its distance from the instruction's
// result for a phase known to within phaseError. `exactPhase`: low is 0 and
// the reduction is exact, so the kernel may be held to its tighter bound.
inline V Sine(V high, V low, V phaseError, bool exactPhase, V& error) {
  const V k = Nearest(Mul(high, All(kOneOverHalfPi)));
  // high - k·kHalfPiHigh is exact (both are multiples of 2^-53 and the
  // difference is below 1), and so is k·kHalfPiLow.
  const V a = _mm256_fnmadd_pd(k, All(kHalfPiHigh), high);
  const V b = Mul(k, All(kHalfPiLow));
  // r = x + y: the reduced argument, a - b exactly as two doubles, then the
  // low part of the phase added in.
  V y0;
  const V x0 = TwoSum(a, Sub(All(0.0), b), y0);
  V y1;
  const V x = TwoSum(x0, low, y1);
  const V y = Add(y1, y0);

  const V z = Mul(x, x);
  const V v = Mul(z, x);
  const V sr = Fma(z, Fma(z, Fma(z, Fma(z, All(kS6), All(kS5)), All(kS4)), All(kS3)), All(kS2));
  const V sine = Sub(x, Sub(Sub(Mul(z, Sub(Mul(All(0.5), y), Mul(v, sr))), y), Mul(v, All(kS1))));
  const V cr = Mul(
      z, Fma(z, Fma(z, Fma(z, Fma(z, Fma(z, All(kC6), All(kC5)), All(kC4)), All(kC3)), All(kC2)),
             All(kC1)));
  const V hz = Mul(All(0.5), z);
  const V w = Sub(All(1.0), hz);
  const V cosine = Add(w, Add(Sub(Sub(All(1.0), w), hz), Sub(Mul(z, cr), Mul(x, y))));

  // Quadrant k mod 4: 0 sin, 1 cos, 2 -sin, 3 -cos.
  const V quarter = Mul(k, All(0.25));
  const V quadrant = Mul(Sub(quarter, _mm256_floor_pd(quarter)), All(4.0));
  const V odd = Or(Equal(quadrant, All(1.0)), Equal(quadrant, All(3.0)));
  const V negative = Greater(quadrant, All(1.5));
  V value = Pick(odd, cosine, sine);
  value = _mm256_xor_pd(value, And(negative, All(-0.0)));

  // The kernels are within 1 unit of the result; an inexact low part of the
  // phase adds one more.
  const double kernel = exactPhase ? 0x1p-51 : 0x1p-50;
  const V magnitude = Abs(value);
  error = Add(Fma(magnitude, All(kernel + kSineRelative), All(kSineAbsolute)), phaseError);
  return value;
}

// (2/π)·arcsin(s) for |s| < 1, within 2^-50 relative.
inline V TwoOverPiArcSine(V s) {
  const V a = Abs(s);
  const V small = Less(a, All(0.5));
  // For |s| >= 1/2: arcsin a = π/2 - 2·arcsin(sqrt((1 - a)/2)); 1 - a is exact.
  const V zLarge = Mul(Sub(All(1.0), a), All(0.5));
  const V root = _mm256_sqrt_pd(zLarge);
  const V z = Pick(small, Mul(a, a), zLarge);
  const V p = Mul(
      z, Fma(z, Fma(z, Fma(z, Fma(z, Fma(z, All(kP5), All(kP4)), All(kP3)), All(kP2)), All(kP1)),
             All(kP0)));
  const V q = Fma(z, Fma(z, Fma(z, Fma(z, All(kQ4), All(kQ3)), All(kQ2)), All(kQ1)), All(1.0));
  const V ratio = _mm256_div_pd(p, q);
  const V nearZero = Fma(a, ratio, a);
  const V twice = Mul(All(2.0), Fma(root, ratio, root));
  const V nearOne = Sub(All(kPiOverTwoHigh), Sub(twice, All(kPiOverTwoLow)));
  const V arcSine = Pick(small, nearZero, nearOne);
  return Or(Mul(arcSine, All(kTwoOverPi)), SignOf(s));
}

// The extended path's (2/π)·arctan(s / sqrt(1 - s·s)) for a held s, |s| < 1.
// Its steps are ill-conditioned near ±1 by 1/sqrt(1 - s²); they add at most
// 2^-63·|s|/sqrt(1 - s²) and a few units of 2^-64 relative.
inline V Triangle(V s, V& error) {
  const V t = TwoOverPiArcSine(s);
  const V a = Abs(s);
  const V cosine = _mm256_sqrt_pd(Mul(Sub(All(1.0), a), Add(All(1.0), a)));
  const V chain = _mm256_div_pd(Mul(a, All(0x1p-61)), cosine);
  error = Add(Mul(Abs(t), All(0x1p-49)), chain);
  return t;
}

struct Terms {
  int waveform;
  double count;
  double span;
  double start;
  double sweep;  // 0.5 for the sine, 1 otherwise
  Split peak;
  Split twoPi;
  Split oneOverRate;
  double squareHigh;  // the square's two samples: ±peak rounded by the processor
  double squareLow;
};

// Samples m (four lanes) as 32-bit integers in double lanes; `decided` marks
// the lanes that are certain.
V FourSamples(const Terms& t, V m, V& decided) {
  decided = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));

  // base = held(((m·sweep / N)·span + f0)·2π), evaluated as two-double sums
  // and products (within about 2^-100 of the exact expression); the extended
  // path rounds each of its four steps within 2^-64, which the bound covers
  // about four times over.
  const V mSweep = Mul(m, All(t.sweep));  // exact
  const V q = _mm256_div_pd(mSweep, All(t.count));
  const V qLow = _mm256_div_pd(_mm256_fnmadd_pd(q, All(t.count), mSweep), All(t.count));
  const V b1 = Mul(q, All(t.span));
  const V b1Low = Fma(qLow, All(t.span), _mm256_fmsub_pd(q, All(t.span), b1));
  V b2Low;
  const V b2 = TwoSum(b1, All(t.start), b2Low);
  b2Low = Add(b2Low, b1Low);
  const V b3 = Mul(b2, All(t.twoPi.high));
  const V b3Low = Add(_mm256_fmsub_pd(b2, All(t.twoPi.high), b3),
                      Fma(b2, All(t.twoPi.low), Mul(b2Low, All(t.twoPi.high))));
  const V baseError =
      Add(Mul(Add(Abs(b1), Abs(b2)), All(t.twoPi.high * 0x1p-61)), Mul(Abs(b3), All(0x1p-61)));
  const V base = Held(b3, b3Low, baseError, decided);

  // phase = (base·m)·(1/44100): base·m exactly as two doubles, times the
  // two-double reciprocal; the extended path rounds twice, within 2^-63.
  const V p = Mul(base, m);
  const V pLow = _mm256_fmsub_pd(base, m, p);
  V phase = Mul(p, All(t.oneOverRate.high));
  V phaseLow = Add(_mm256_fmsub_pd(p, All(t.oneOverRate.high), phase),
                   Fma(p, All(t.oneOverRate.low), Mul(pLow, All(t.oneOverRate.high))));
  V phaseError = Mul(Abs(phase), All(0x1p-61));
  decided = And(decided, Less(Abs(phase), All(kLargestPhase)));

  const V peak = All(t.peak.high);
  const V peakLow = All(t.peak.low);
  if (t.waveform == 2) {
    phase = Held(phase, phaseLow, phaseError, decided);
    V sineError;
    const V sine = Sine(phase, All(0.0), All(0.0), true, sineError);
    const V s = Held(sine, All(0.0), sineError, decided);
    // s = ±1 is kept as it is; otherwise the extended path evaluates
    // arctan(s / sqrt(1 - s·s)), whose steps are ill-conditioned near ±1
    // by 1/sqrt(1 - s²).
    const V one = Equal(Abs(s), All(1.0));
    V tError;
    const V t2 = Triangle(Pick(one, All(0.0), s), tError);
    V triangle = Held(t2, All(0.0), tError, decided);
    triangle = Pick(one, s, triangle);
    const V x = Fma(triangle, peak, Mul(triangle, peakLow));
    const V xError = Mul(Abs(x), All(0x1p-50));
    return Rounded(x, xError, decided);
  }
  V sineError;
  const V sine = Sine(phase, phaseLow, phaseError, false, sineError);
  if (t.waveform == 1) {
    // The sign of the held sine: certain when the sine is further from 0
    // than its bound. The two values are ±peak rounded once.
    decided = And(decided, Greater(Abs(sine), sineError));
    return Pick(Less(sine, All(0.0)), All(t.squareLow), All(t.squareHigh));
  }
  const V x = Fma(sine, peak, Mul(sine, peakLow));
  const V xError = Add(Mul(Abs(x), All(0x1p-50)), Mul(sineError, All(t.peak.high * 1.0001)));
  return Rounded(x, xError, decided);
}

std::int64_t FastSamplesAvx2(const ToneTerms& terms, std::int32_t first, std::int32_t last,
                             std::uint8_t* out, std::int32_t* current) {
  Terms t{terms.waveform,
          static_cast<double>(terms.count),
          static_cast<double>(terms.span),
          static_cast<double>(terms.start),
          terms.waveform == 0 ? 0.5 : 1.0,
          SplitOf(terms.peak),
          SplitOf(x87::kTwoPi),
          SplitOf(kOneOverSampleRate),
          static_cast<double>(x87::RoundToInteger(terms.peak)),
          static_cast<double>(x87::RoundToInteger(-terms.peak))};
  std::int64_t exact = 0;
  alignas(32) double values[4];
  for (std::int32_t m = first; m <= last; m += 4) {
    const int lanes = last - m + 1 < 4 ? last - m + 1 : 4;
    const double m0 = m;
    V decided;
    const V samples = FourSamples(t, _mm256_setr_pd(m0, m0 + 1, m0 + 2, m0 + 3), decided);
    const int sure = _mm256_movemask_pd(decided);
    if (sure == 0xF && lanes == 4) {
      // The low 16 bits of each 32-bit sample, low byte first.
      const __m128i whole = _mm256_cvtpd_epi32(samples);
      const __m128i bytes = _mm_shuffle_epi8(
          whole, _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
      out += 8;
      continue;
    }
    _mm256_store_pd(values, samples);
    for (int lane = 0; lane < lanes; ++lane) {
      std::int32_t sample;
      if (sure & (1 << lane)) {
        sample = static_cast<std::int32_t>(values[lane]);
      } else {
        *current = m + lane;
        sample = ExactSample(terms, m + lane);
        ++exact;
      }
      *out++ = static_cast<std::uint8_t>(sample & 0xFF);
      *out++ = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
    }
  }
  return exact;
}

Estimate EstimateSineAvx2(double heldPhase) {
  V error;
  const V value = Sine(All(heldPhase), All(0.0), All(0.0), true, error);
  return {_mm256_cvtsd_f64(value), _mm256_cvtsd_f64(error)};
}

Estimate EstimateTriangleAvx2(double heldSine) {
  V error;
  const V value = Triangle(All(heldSine), error);
  return {_mm256_cvtsd_f64(value), _mm256_cvtsd_f64(error)};
}

#pragma GCC pop_options

}  // namespace

bool FastSamplesSupported() {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported;
}

bool DefaultFloatingPointEnvironment() {
  constexpr unsigned short kDefaultControlWord = 0x037F;
  constexpr unsigned kDefaultControl = 0x1F80;  // all masked, nearest, no FTZ/DAZ
  return x87::ControlWord() == kDefaultControlWord && (_mm_getcsr() & ~0x3Fu) == kDefaultControl;
}

bool FastSamplesCover(const ToneTerms& terms) {
  const long double limit = 2147483647.0L;
  return terms.waveform >= 0 && terms.waveform <= 2 && terms.peak <= limit && terms.peak >= -limit;
}

std::int64_t FastSamples(const ToneTerms& terms, std::int32_t first, std::int32_t last,
                         std::uint8_t* out, std::int32_t* current) {
  return FastSamplesAvx2(terms, first, last, out, current);
}

Estimate EstimateSine(double heldPhase) {
  return EstimateSineAvx2(heldPhase);
}

Estimate EstimateTriangle(double heldSine) {
  return EstimateTriangleAvx2(heldSine);
}

}  // namespace sonavel
