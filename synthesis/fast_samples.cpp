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
// (the classic minimax coefficients for sine and cosine on [-π/4, π/4]).
constexpr double kS1 = -1.66666666666666324348e-01, kS2 = 8.33333333332248946124e-03,
                 kS3 = -1.98412698298579493134e-04, kS4 = 2.75573137070700676789e-06,
                 kS5 = -2.50507602534068634195e-08, kS6 = 1.58969099521155010221e-10;
constexpr double kC1 = 4.16666666666666019037e-02, kC2 = -1.38888888888741095749e-03,
                 kC3 = 2.48015872894767294178e-05, kC4 = -2.75573143513906633035e-07,
                 kC5 = 2.08757232129817482790e-09, kC6 = -1.13596475577881948265e-11;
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
inline V Div(V a, V b) {
  return _mm256_div_pd(a, b);
}
// a·b + c, a·b - c and c - a·b, each rounded once.
inline V Fma(V a, V b, V c) {
  return _mm256_fmadd_pd(a, b, c);
}
inline V Fms(V a, V b, V c) {
  return _mm256_fmsub_pd(a, b, c);
}
inline V Fnma(V a, V b, V c) {
  return _mm256_fnmadd_pd(a, b, c);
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
inline V Xor(V a, V b) {
  return _mm256_xor_pd(a, b);
}
// a and not b.
inline V AndNot(V a, V b) {
  return _mm256_andnot_pd(b, a);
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

// A phase high + low (|low| <= 2^-50·|high|, |high| < kLargestPhase) reduced
// the way the processor's sine reduces it: phase = k·(its π/2) + x + y
// exactly, |x + y| <= π/4 or a little more, |y| <= half a unit of x.
struct Reduced {
  V x;
  V y;
  V odd;       // quadrant 1 or 3: the sine of the phase is ±cos(x + y)
  V negative;  // quadrant 2 or 3: the sine of the phase is -sin or -cos
};
inline Reduced Reduce(V high, V low) {
  const V k = Nearest(Mul(high, All(kOneOverHalfPi)));
  // high - k·kHalfPiHigh is exact (both are multiples of 2^-53 and the
  // difference is below 1), and so is k·kHalfPiLow.
  const V a = _mm256_fnmadd_pd(k, All(kHalfPiHigh), high);
  const V b = Mul(k, All(kHalfPiLow));
  // a - b exactly as two doubles, then the low part of the phase added in.
  V y0;
  const V x0 = TwoSum(a, Sub(All(0.0), b), y0);
  V y1;
  const V x = TwoSum(x0, low, y1);
  const V y = Add(y1, y0);
  // Quadrant k mod 4: 0 sin, 1 cos, 2 -sin, 3 -cos.
  const V quarter = Mul(k, All(0.25));
  const V quadrant = Mul(Sub(quarter, _mm256_floor_pd(quarter)), All(4.0));
  return {x, y, Or(Equal(quadrant, All(1.0)), Equal(quadrant, All(3.0))),
          Greater(quadrant, All(1.5))};
}

// sin(x) - x for |x| <= π/4 or a little more, as x·x²·SinePolynomial(x²).
inline V SinePolynomial(V z) {
  return Fma(z, Fma(z, Fma(z, Fma(z, Fma(z, All(kS6), All(kS5)), All(kS4)), All(kS3)), All(kS2)),
             All(kS1));
}
// cos(x) - (1 - x²/2) for the same x, as x²·CosinePolynomial(x²).
inline V CosinePolynomial(V z) {
  return Mul(
      z, Fma(z, Fma(z, Fma(z, Fma(z, Fma(z, All(kC6), All(kC5)), All(kC4)), All(kC3)), All(kC2)),
             All(kC1)));
}

// The processor's sine of a phase high + low (|low| <= 2^-50·|high|, |high|
// < kLargestPhase), with a bound on its distance from the instruction's
// result for a phase known to within phaseError. `exactPhase`: low is 0 and
// the reduction is exact, so the kernel may be held to its tighter bound.
inline V Sine(V high, V low, V phaseError, bool exactPhase, V& error) {
  const auto [x, y, odd, negative] = Reduce(high, low);
  const V z = Mul(x, x);
  const V v = Mul(z, x);
  const V sr = Fma(z, Fma(z, Fma(z, Fma(z, All(kS6), All(kS5)), All(kS4)), All(kS3)), All(kS2));
  const V sine = Sub(x, Sub(Sub(Mul(z, Sub(Mul(All(0.5), y), Mul(v, sr))), y), Mul(v, All(kS1))));
  const V cr = CosinePolynomial(z);
  const V hz = Mul(All(0.5), z);
  const V w = Sub(All(1.0), hz);
  const V cosine = Add(w, Add(Sub(Sub(All(1.0), w), hz), Sub(Mul(z, cr), Mul(x, y))));

  V value = Pick(odd, cosine, sine);
  value = _mm256_xor_pd(value, And(negative, All(-0.0)));

  // The kernels are within 1 unit of the result; an inexact low part of the
  // phase adds one more.
  const double kernel = exactPhase ? 0x1p-51 : 0x1p-50;
  const V magnitude = Abs(value);
  error = Add(Fma(magnitude, All(kernel + kSineRelative), All(kSineAbsolute)), phaseError);
  return value;
}

// A held phase reduced, with the sine and cosine of the reduced angle carried
// as two doubles, for the triangle. The processor's sine of the phase is
// ±sin θ for an angle θ in [0, π/2] that the reduction gives exactly: |x + y|
// in quadrants 0 and 2, π/2 - |x + y| in quadrants 1 and 3.
struct Angle {
  V odd;
  V sign;       // of the processor's sine
  V small;      // |x| below 2^-30: the sine's sign is not certain
  V thetaHigh;  // θ = thetaHigh + thetaLow
  V thetaLow;
  V sineHigh;  // sin θ = sineHigh + sineLow (not normalised: |sineLow| can
  V sineLow;   // reach 0.11·sineHigh), within sineError
  V sineError;
  V cosine;  // cos θ, within a few units
};
inline Angle AngleOf(V phase) {
  const auto [x, y, odd, negative] = Reduce(phase, All(0.0));
  const V xSign = SignOf(x);
  const V ax = Abs(x);
  const V ay = Xor(y, xSign);  // |x + y| = ax + ay
  const V z = Mul(x, x);
  const V zLow = Fms(x, x, z);  // x² = z + zLow exactly
  // sin|x + y| = ax + sinLow within 2^-54.1·|x|, cos(x + y) = w + cosLow
  // within 2^-56.4: a few roundings, each at most 2^-53 of a part below
  // 0.11·|x| or 0.017, and the kernels' own error below 2^-58.
  const V sinLow = Fma(Mul(ax, z), SinePolynomial(z), Mul(ay, Fnma(All(0.5), z, All(1.0))));
  const V hz = Mul(All(0.5), z);
  const V w = Sub(All(1.0), hz);  // (1 - w) - hz is exact: |hz| < 0.32
  const V cosLow = Add(Sub(Sub(All(1.0), w), hz),
                       Sub(Fma(z, CosinePolynomial(z), Mul(All(-0.5), zLow)), Mul(x, y)));
  V piLow;
  const V piHigh = TwoSum(All(kPiOverTwoHigh), Sub(All(0.0), ax), piLow);
  // Four times the kernels' bounds.
  return {odd,
          Xor(And(negative, All(-0.0)), AndNot(xSign, odd)),
          AndNot(Less(ax, All(0x1p-30)), odd),
          Pick(odd, piHigh, ax),
          Pick(odd, Sub(Add(piLow, All(kPiOverTwoLow)), ay), ay),
          Pick(odd, w, ax),
          Pick(odd, cosLow, sinLow),
          Pick(odd, All(0x1p-54), Mul(ax, All(0x1p-52))),
          Pick(odd, Add(ax, sinLow), Add(w, cosLow))};
}

// The processor's sine of the phase, as two doubles high + low, within
// `error`: the kernels' bound and the instruction's own deviation.
inline V TriangleSine(const Angle& g, V& low, V& error) {
  const V high = Add(g.sineHigh, g.sineLow);
  low = Xor(Add(Sub(g.sineHigh, high), g.sineLow), g.sign);
  error = Add(g.sineError, Fma(high, All(kSineRelative), All(kSineAbsolute)));
  error = Pick(g.small, All(__builtin_inf()), error);
  return Xor(high, g.sign);
}

// The extended path's (2/π)·arctan(s / sqrt(1 - s·s)) for the held sine s of
// the phase, as two doubles high + low, within `error` (infinite where this
// estimate cannot decide). It is (2/π)·arcsin(s), and s lies near ±sin θ:
// with δ = |s| - sin θ (below 2^-40: s is the sine rounded to 40 bits),
//   arcsin|s| = θ + u + u²·t/2 + u³·(1 + 3t²)/6 + ...,  u = δ/cos θ, t = tan θ,
// so no arcsine is evaluated. For cos θ >= 2^-12 (u <= 2^-28, t <= 2^12) the
// terms from u³ on stay below 2^-60; the error of sin θ divided by cos θ is
// the error of the result. s = ±1 and s = 0 are kept as they are.
//
// The extended steps add at most 2^-63·|s|/sqrt(1 - s²) (that is 2^-63·t)
// and a few units of 2^-64 relative, the first ill-conditioned near ±1.
inline V Triangle(const Angle& g, V s, V& low, V& error) {
  const V a = Abs(s);
  // |s| - sineHigh is exact: the two are within a factor two of each other.
  const V delta = Sub(Sub(a, g.sineHigh), g.sineLow);
  const V inverse = Div(All(1.0), g.cosine);
  const V u = Mul(delta, inverse);
  const V t = Mul(g.sineHigh, inverse);
  const V step = Fma(Mul(All(0.5), Mul(u, t)), u, u);

  // (2/π)·(θ + step) as two doubles, normalised: the hold rounds the high
  // part, and the low one reaches 2^-27 of it near ±1.
  const V rest = Add(g.thetaLow, step);
  const V product = Mul(g.thetaHigh, All(kTwoOverPiHigh));
  const V productLow = Add(Fms(g.thetaHigh, All(kTwoOverPiHigh), product),
                           Fma(g.thetaHigh, All(kTwoOverPiLow), Mul(rest, All(kTwoOverPiHigh))));
  const V high = Add(product, productLow);
  low = Add(Sub(product, high), productLow);

  // The error of sin θ through 1/cos θ, the extended steps (four times their
  // bound) and the roundings here.
  error = Add(
      Add(Mul(Mul(g.sineError, inverse), All(kTwoOverPiHigh * 1.01)), Mul(t, All(0x1p-61 * 1.01))),
      Mul(high, All(0x1p-60)));
  // The series is too short where cos θ < 2^-12 (|s| within 2^-25 of 1).
  error = Pick(Or(Less(g.cosine, All(0x1p-12)), g.small), All(__builtin_inf()), error);

  const V sign = SignOf(s);
  const V exact = Or(Equal(a, All(1.0)), Equal(a, All(0.0)));
  error = Pick(exact, All(0.0), error);
  low = Pick(exact, All(0.0), Xor(low, sign));
  return Pick(exact, s, Xor(high, sign));
}

struct Terms {
  int waveform;
  double count;
  double inverseCount;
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
  // The quotient by the reciprocal, corrected by its remainder (rounded once,
  // a part of 2^-104 of the quotient).
  const V q = Mul(mSweep, All(t.inverseCount));
  const V qLow = Mul(Fnma(q, All(t.count), mSweep), All(t.inverseCount));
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
    const Angle angle = AngleOf(phase);
    V sineLow;
    V sineError;
    const V sine = TriangleSine(angle, sineLow, sineError);
    const V s = Held(sine, sineLow, sineError, decided);
    V triangleLow;
    V triangleError;
    const V value = Triangle(angle, s, triangleLow, triangleError);
    const V triangle = Held(value, triangleLow, triangleError, decided);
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
          1.0 / static_cast<double>(terms.count),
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
  return {_mm256_cvtsd_f64(value), 0.0, _mm256_cvtsd_f64(error)};
}

Estimate EstimateTriangleSineAvx2(double heldPhase) {
  V low;
  V error;
  const V value = TriangleSine(AngleOf(All(heldPhase)), low, error);
  return {_mm256_cvtsd_f64(value), _mm256_cvtsd_f64(low), _mm256_cvtsd_f64(error)};
}

Estimate EstimateTriangleAvx2(double heldPhase, double heldSine) {
  V low;
  V error;
  const V value = Triangle(AngleOf(All(heldPhase)), All(heldSine), low, error);
  return {_mm256_cvtsd_f64(value), _mm256_cvtsd_f64(low), _mm256_cvtsd_f64(error)};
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

Estimate EstimateTriangleSine(double heldPhase) {
  return EstimateTriangleSineAvx2(heldPhase);
}

Estimate EstimateTriangle(double heldPhase, double heldSine) {
  return EstimateTriangleAvx2(heldPhase, heldSine);
}

}  // namespace sonavel
