#include "signal/ideal_sample.h"

#include <climits>
#include <cmath>
#include <stdexcept>

#include "signal/error.h"
#include "signal/exact_sample.h"
#include "signal/runtime_math.h"
#include "signal/signal_definition.h"
#include "signal/sweep_law.h"

namespace sonavel {
namespace {

using binary128::Abs;
using binary128::Floor;
using binary128::Quad;

// The exact peak, Gain × full scale, as an odd significand times a power of
// two (every long double is such a significand of at most 64 bits).
void SetPeak(IdealTerms& t, long double gain) {
  if (!std::isfinite(gain)) throw Error(kInvalidFloatingPointOperation);
  const auto fullScale = static_cast<std::uint64_t>(FullScaleOf(t.encoding));
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(gain), &exponent);  // in [0.5, 1)
  auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  int shift = 64 - exponent;
  while (significand != 0 && (significand & 1U) == 0) {
    significand >>= 1;
    --shift;
  }
  t.peakSignificand = static_cast<unsigned __int128>(significand) * fullScale;
  t.peakShift = shift;
  t.peak = binary128::ScaleByPowerOfTwo(static_cast<Quad>(t.peakSignificand), -shift);
  if (gain < 0) t.peak = -t.peak;
}

// The exponential laws' terms, from the definition's real numbers.
void SetExponentialPhase(IdealTerms& t, const ToneSource& p, std::int32_t sampleCount, int rate) {
  const Quad f0 = p.StartFrequency;
  const Quad n = sampleCount;
  const Quad ratio = binary128::Ln(static_cast<Quad>(p.FinalFrequency) / f0);
  // ln's error and the quotient's, in turns below.
  const double relative = std::ldexp(1.0, -104) * (1.0 + std::fabs(static_cast<double>(ratio))) /
                          std::fabs(static_cast<double>(ratio));
  if (p.Law == SweepLaw::kLogarithmic) {
    t.growth = ratio / n;
    t.scale = f0 * n / (rate * ratio);
  } else {
    // K as the 16-bit rule and the sweep's duration take it.
    const long double oneOverRate = x87::Reciprocal(static_cast<std::uint32_t>(rate));
    const long long cycles = SynchronisedCycles(
        p.StartFrequency, x87::Ln(static_cast<long double>(p.FinalFrequency) / p.StartFrequency),
        sampleCount, oneOverRate);
    t.scale = static_cast<Quad>(cycles);
    t.growth = f0 / (t.scale * rate);
  }
  const double last = std::exp(static_cast<double>(t.growth * n));
  const double largestGrowth = std::fmax(1.0, last) * 1.001;
  t.largestTurns = std::fabs(static_cast<double>(t.scale)) * (largestGrowth + 1.0);
  // e^y within 2^-105 (Exp) and y's own error, ln's absolute error (below
  // 2^-103 for |y| <= 22) as a relative one in e^y; scale within
  // `relative`: the phase within this, with a margin of four.
  t.turnsError = static_cast<Quad>(t.largestTurns) * static_cast<Quad>(4 * relative + 0x1p-100);
  t.stepOne = binary128::Exp(t.growth);
  t.stepEight = binary128::Exp(8 * t.growth);
  t.rational = false;
}

// Whole-number rounding, half to even, of (negative ? -1 : 1)·x/(y·2^k) for
// x, y > 0.
std::int64_t RoundQuotient(bool negative, unsigned __int128 x, unsigned __int128 y, int k) {
  const unsigned __int128 q = x / y;
  const unsigned __int128 r = x % y;
  unsigned __int128 whole = 0;
  bool up = false;
  if (k == 0) {
    whole = q;
    up = 2 * r > y || (2 * r == y && (whole & 1U));
  } else if (k < 127) {
    const unsigned __int128 one = 1;
    whole = q >> k;
    const unsigned __int128 low = q & ((one << k) - 1);
    const unsigned __int128 half = one << (k - 1);
    up = low > half || (low == half && (r != 0 || (whole & 1U)));
  }
  const auto result = static_cast<std::int64_t>(whole + (up ? 1 : 0));
  return negative ? -result : result;
}

// The phase of sample m as a quarter turn q (0 to 4) and the rest u, |u| <=
// 1/8: turns = q/4 + u modulo 1, u within `error`. For the rational phase u
// is also `numerator`/(4·den) exactly.
struct QuarterTurn {
  int q;
  Quad u;
  Quad error;
  __int128 numerator;
};

QuarterTurn QuarterOf(const IdealTerms& t, std::int64_t m) {
  if (t.rational) {
    const unsigned __int128 four = static_cast<unsigned __int128>(PhaseResidue(t, m)) * 4;
    const auto q = static_cast<int>((four + t.den / 2) / t.den);
    const __int128 numerator =
        static_cast<__int128>(four) - static_cast<__int128>(q) * static_cast<__int128>(t.den);
    const Quad u = static_cast<Quad>(numerator) / (static_cast<Quad>(t.den) * 4);
    return {q, u, Abs(u) * 0x1p-111, numerator};
  }
  const Quad turns = t.scale * (PhaseGrowth(t, m) - 1);
  const Quad f = turns - Floor(turns);
  const Quad quarter = Floor(f * 4 + static_cast<Quad>(0.5));
  return {static_cast<int>(quarter), f - quarter / 4, t.turnsError + 0x1p-112, 0};
}

// A factor of the sample's value, within `error`; a rational one is also
// numerator/denominator exactly.
struct Factor {
  Quad value;
  Quad error;
  bool rational;
  __int128 numerator;
  unsigned __int128 denominator;
};

Factor ShapeOf(const IdealTerms& t, const QuarterTurn& p) {
  switch (t.waveform) {
    case Waveform::kSine: {
      const Quad x = binary128::TwoPi() * p.u;
      const Quad s = p.q % 2 == 0 ? binary128::Sin(x) : binary128::Cos(x);
      return {p.q == 2 || p.q == 3 ? -s : s, 0x1p-109 + 7 * p.error, false, 0, 1};
    }
    case Waveform::kSquare: {
      // +1 from turn 0 to turn 1/2, both included.
      const bool positive = p.q == 0 || p.q == 1 || (p.q == 2 && p.u <= 0);
      return {static_cast<Quad>(positive ? 1 : -1), 0, true, positive ? 1 : -1, 1};
    }
    case Waveform::kTriangular: {
      // 4u, 1 - 4|u|, -4u, -1 + 4|u| in the quarters 0 (and 4), 1, 2, 3.
      const Quad four = 4 * p.u;
      const Quad value = p.q == 1   ? 1 - Abs(four)
                         : p.q == 2 ? -four
                         : p.q == 3 ? Abs(four) - 1
                                    : four;
      const __int128 n = p.numerator;
      const __int128 d = static_cast<__int128>(t.den);
      const __int128 a = n < 0 ? -n : n;
      const __int128 numerator = p.q == 1 ? d - a : p.q == 2 ? -n : p.q == 3 ? a - d : n;
      return {value, 4 * p.error + 0x1p-112, t.rational, numerator, t.den};
    }
    case Waveform::kWhiteNoise:
    case Waveform::kPinkNoise:
      break;
  }
  throw std::invalid_argument("a value that names no tone");
}

// sin²((π/2)·j/F), exact where it is rational (j/F = 0, 1/3, 1/2, 2/3).
Factor FadeOf(const IdealTerms& t, std::int64_t m) {
  const std::int64_t f = t.fadeFrames;
  const std::int64_t j = m <= f ? m - 1 : t.count - m;
  if (j >= f) return {1, 0, true, 1, 1};
  if (j == 0) return {0, 0, true, 0, 1};
  if (2 * j == f) return {static_cast<Quad>(0.5), 0, true, 1, 2};
  if (3 * j == f) return {static_cast<Quad>(0.25), 0, true, 1, 4};
  if (3 * j == 2 * f) return {static_cast<Quad>(0.75), 0, true, 3, 4};
  const Quad y = static_cast<Quad>(j) / static_cast<Quad>(f);
  const Quad s = 2 * j <= f ? binary128::Sin(binary128::HalfPi() * y)
                            : binary128::Cos(binary128::HalfPi() * (1 - y));
  return {s * s, 0x1p-107, false, 0, 1};
}

struct Unrounded {
  Quad value;
  Quad error;
  Factor shape;
  Factor fade;
};

Unrounded UnroundedOf(const IdealTerms& t, std::int64_t m) {
  const Factor shape = ShapeOf(t, QuarterOf(t, m));
  const Factor fade = InIdealFade(t, m) ? FadeOf(t, m) : Factor{1, 0, true, 1, 1};
  const Quad value = t.peak * shape.value * fade.value;
  const Quad error = Abs(t.peak) * (shape.error + fade.error) + Abs(value) * 0x1p-110;
  return {value, error, shape, fade};
}

// The exact rounding of a rational value, or false when its terms overflow.
bool RoundRational(const IdealTerms& t, const Unrounded& v, std::int64_t* rounded) {
  const __int128 n = v.shape.numerator * v.fade.numerator;
  const unsigned __int128 magnitude = n < 0 ? -n : n;
  unsigned __int128 x = 0;
  unsigned __int128 y = 0;
  if (__builtin_mul_overflow(t.peakSignificand, magnitude, &x) ||
      __builtin_mul_overflow(v.shape.denominator, v.fade.denominator, &y))
    return false;
  int shift = t.peakShift;
  for (; shift < 0; ++shift)  // a peak of 2^k·full scale or more
    if (__builtin_mul_overflow(x, 2, &x)) return false;
  if (x == 0) {
    *rounded = 0;
    return true;
  }
  *rounded = RoundQuotient((n < 0) != (t.peak < 0), x, y, shift);
  return true;
}

std::int32_t RoundToEncoding(const IdealTerms& t, const Unrounded& v) {
  if (Abs(v.value) > 0x1p40) throw Error(kInvalidFloatingPointOperation);
  const Quad whole = Floor(v.value);
  const Quad above = v.value - whole;  // exact
  std::int64_t rounded = 0;
  if (above - static_cast<Quad>(0.5) > v.error) {
    rounded = static_cast<std::int64_t>(whole) + 1;
  } else if (static_cast<Quad>(0.5) - above > v.error) {
    rounded = static_cast<std::int64_t>(whole);
  } else if (!(v.shape.rational && v.fade.rational && RoundRational(t, v, &rounded))) {
    // On the boundary: the tie, to even.
    const auto low = static_cast<std::int64_t>(whole);
    rounded = low % 2 == 0 ? low : low + 1;
  }
  if (rounded < INT32_MIN || rounded > INT32_MAX) throw Error(kInvalidFloatingPointOperation);
  return static_cast<std::int32_t>(rounded);
}

float RoundToFloat(const Unrounded& v) {
  if (v.value == 0) return 0.0F;                     // +0: the ideal value has no sign
  const auto nearest = static_cast<float>(v.value);  // correctly rounded
  const Quad at = nearest;
  if (at == v.value) return nearest;
  const float other = std::nextafter(nearest, v.value > at ? INFINITY : -INFINITY);
  const Quad middle = (at + static_cast<Quad>(other)) / 2;
  if (Abs(v.value - middle) > v.error) return nearest;
  // On the boundary: the tie, to the even significand.
  std::uint32_t bits = 0;
  __builtin_memcpy(&bits, &nearest, 4);
  return bits % 2 == 0 ? nearest : other;
}

}  // namespace

IdealTerms::IdealTerms(const ToneSource& p, const SignalDefinition& signal,
                       const SignalFormat& format)
    : waveform(p.Waveform),
      encoding(format.encoding),
      count(signal.SampleCount),
      fadeFrames(signal.Envelope.FadeFrames > 0 ? signal.Envelope.FadeFrames : 0) {
  SetPeak(*this, signal.Gain);
  const bool exponential = IsLogarithmic(p.Law);
  if (exponential && (p.StartFrequency <= 0 || p.FinalFrequency <= 0))
    throw Error(kInvalidFloatingPointOperation);  // no logarithm
  if (exponential && p.StartFrequency != p.FinalFrequency) {
    SetExponentialPhase(*this, p, signal.SampleCount, format.sampleRate);
    return;
  }
  // The linear law: (c·N·f0·m + df·m²)/(c·N·rate), c = 2 for the sine.
  const __int128 c = p.Waveform == Waveform::kSine ? 2 : 1;
  const std::int32_t span =
      exponential ? 0
                  : static_cast<std::int32_t>(static_cast<std::uint32_t>(p.FinalFrequency) -
                                              static_cast<std::uint32_t>(p.StartFrequency));
  a = c * signal.SampleCount * p.StartFrequency;
  b = span;
  den = static_cast<std::uint64_t>(c * signal.SampleCount * format.sampleRate);
}

std::uint64_t PhaseResidue(const IdealTerms& t, std::int64_t m) {
  const __int128 d = static_cast<__int128>(t.den);
  const __int128 r = ((t.a * m) % d + (t.b * m % d) * m % d) % d;
  return static_cast<std::uint64_t>(r < 0 ? r + d : r);
}

Quad PhaseGrowth(const IdealTerms& t, std::int64_t m) {
  return binary128::Exp(static_cast<Quad>(m) * t.growth);
}

binary128::Quad IdealUnrounded(const IdealTerms& terms, std::int64_t m) {
  return UnroundedOf(terms, m).value;
}

namespace {

IdealValue Rounded(const IdealTerms& terms, const Unrounded& v) {
  IdealValue result;
  if (terms.encoding == SampleEncoding::kFloat32) {
    result.real = RoundToFloat(v);
  } else {
    result.integer = RoundToEncoding(terms, v);
  }
  return result;
}

}  // namespace

IdealValue IdealSample(const IdealTerms& terms, std::int64_t m) {
  return Rounded(terms, UnroundedOf(terms, m));
}

IdealValue RoundExactly(const IdealTerms& terms, binary128::Quad value) {
  const Factor none{1, 0, false, 0, 1};
  return Rounded(terms, {value, 0, none, none});
}

}  // namespace sonavel
