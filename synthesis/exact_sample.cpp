#include "synthesis/exact_sample.h"

#include <climits>
#include <stdexcept>

#include "synthesis/error.h"
#include "synthesis/held_real.h"
#include "synthesis/runtime_math.h"

namespace sonavel {
namespace {

[[noreturn]] void NotAWaveform() {
  throw std::invalid_argument("a value that names no waveform");
}

// The factor on m in the linear law's base: the sine's half factor, and 1 for
// the others, whose sweeps so rise twice as far.
long double SweepFactorOf(Waveform waveform) {
  switch (waveform) {
    case Waveform::kSine:
      return 0.5L;
    case Waveform::kSquare:
    case Waveform::kTriangular:
      return 1.0L;
  }
  NotAWaveform();
}

// f1 - f0 in 32-bit arithmetic, wrapping like the processor does.
std::int32_t Span(std::int32_t f0, std::int32_t f1) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(f1) - static_cast<std::uint32_t>(f0));
}

std::int32_t RoundSample(long double x) {
  const long long rounded = x87::RoundToInteger(x);
  if (rounded < INT32_MIN || rounded > INT32_MAX) throw Error(kInvalidFloatingPointOperation);
  return static_cast<std::int32_t>(rounded);
}

// Sample m of the tone, before rounding: the waveform's shape reads the law's
// phase. Every step is rounded in extended precision in exactly this order;
// the held steps decide individual samples.
long double SampleValue(const ToneTerms& t, long double m) {
  const long double phase = SweepPhase(t, m);
  switch (t.waveform) {
    case Waveform::kSine:
      return t.peak * x87::Sin(phase);
    case Waveform::kSquare:
      return t.peak * SquareValue(HoldReal(x87::Sin(phase)));
    case Waveform::kTriangular:
      return t.peak * TriangleValue(HoldReal(phase));
  }
  NotAWaveform();
}

}  // namespace

void CheckSynthesisFormat(const SignalFormat& format) {
  if (format.channels == 1 && format.encoding == SampleEncoding::kInteger16 &&
      format.sampleRate >= 1)
    return;
  throw Error("Cannot make " + DescribeFormat(format) +
              " samples: the synthesis makes one channel of 16-bit integers, at 1 Hz or more");
}

namespace {

// 1/rate as an extended constant, for a format the synthesis makes.
long double OneOverRateOf(const SignalFormat& format) {
  CheckSynthesisFormat(format);
  return x87::Reciprocal(static_cast<std::uint32_t>(format.sampleRate));
}

}  // namespace

ToneTerms::ToneTerms(const ToneParameters& p, const SignalFormat& format)
    : waveform(p.Waveform),
      law(p.Law),
      count(p.SampleCount),
      span(Span(p.StartFrequency, p.FinalFrequency)),
      start(p.StartFrequency),
      sweepFactor(SweepFactorOf(p.Waveform)),
      oneOverRate(OneOverRateOf(format)),
      peak(p.Gain * kFullScale16) {}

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
