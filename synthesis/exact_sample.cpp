#include "synthesis/exact_sample.h"

#include <climits>

#include "synthesis/error.h"
#include "synthesis/held_real.h"
#include "synthesis/runtime_math.h"
#include "synthesis/waveform.h"

namespace sonavel {
namespace {

constexpr long double kSweepHalf = 0.5L;

// f1 - f0 in 32-bit arithmetic, wrapping like the processor does.
std::int32_t Span(std::int32_t f0, std::int32_t f1) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(f1) - static_cast<std::uint32_t>(f0));
}

std::int32_t RoundSample(long double x) {
  const long long rounded = x87::RoundToInteger(x);
  if (rounded < INT32_MIN || rounded > INT32_MAX) throw Error(kInvalidFloatingPointOperation);
  return static_cast<std::int32_t>(rounded);
}

// Sample m of the tone, before rounding. Every step is rounded in extended
// precision in exactly this order; the held steps decide individual samples.
long double SampleValue(const ToneTerms& t, long double m) {
  switch (static_cast<Waveform>(t.waveform)) {
    case Waveform::kSine: {
      const long double base =
          HoldReal((((m * kSweepHalf) / t.count) * t.span + t.start) * x87::kTwoPi);
      const long double phase = (base * m) * kOneOverSampleRate;
      return t.peak * x87::Sin(phase);
    }
    case Waveform::kSquare: {
      const long double base = HoldReal(((m / t.count) * t.span + t.start) * x87::kTwoPi);
      const long double phase = (base * m) * kOneOverSampleRate;
      return t.peak * SquareValue(HoldReal(x87::Sin(phase)));
    }
    default: {
      const long double base = HoldReal(((m / t.count) * t.span + t.start) * x87::kTwoPi);
      const long double phase = HoldReal((base * m) * kOneOverSampleRate);
      return t.peak * TriangleValue(phase);
    }
  }
}

}  // namespace

ToneTerms::ToneTerms(const ToneParameters& p)
    : waveform(p.WaveformIndex),
      count(p.SampleCount),
      span(Span(p.StartFrequency, p.FinalFrequency)),
      start(p.StartFrequency),
      peak(p.Gain * kFullScale) {}

std::int32_t ExactSample(const ToneTerms& terms, std::int32_t m) {
  return RoundSample(SampleValue(terms, m));
}

int SquareValue(long double heldSine) {
  return heldSine >= 0.0L ? 1 : -1;
}

long double TriangleValue(long double heldPhase) {
  const long double s = HoldReal(x87::Sin(heldPhase));
  if (s == 1.0L || s == -1.0L) return s;
  return HoldReal(x87::ArcTan(s / x87::Sqrt(1.0L - s * s)) * 2.0L * x87::kOneOverPi);
}

}  // namespace sonavel
