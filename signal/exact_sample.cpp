#include "signal/exact_sample.h"

#include <bit>
#include <climits>
#include <stdexcept>
#include <string>

#include "signal/error.h"
#include "signal/held_real.h"
#include "signal/runtime_math.h"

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
    case Waveform::kWhiteNoise:
    case Waveform::kPinkNoise:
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
    case Waveform::kWhiteNoise:
    case Waveform::kPinkNoise:
      break;  // no phase: made by noise.h
  }
  NotAWaveform();
}

}  // namespace

void CheckSynthesisFormat(const SignalFormat& format) {
  const bool speakers = format.channelMask == 0
                            ? format.channels <= 2
                            : std::popcount(format.channelMask) == format.channels &&
                                  format.channelMask < (1U << kMaxChannels);
  if (format.channels >= 1 && format.channels <= kMaxChannels && speakers &&
      format.sampleRate >= 1 && BitsPerSample(format.encoding) > 0)
    return;
  throw Error("Cannot make " + DescribeFormat(format) + " samples: the synthesis makes 1 to " +
              std::to_string(kMaxChannels) + " channels, at 1 Hz or more");
}

void CheckAudibleTone(const ToneSource& p, const SignalFormat& format) {
  if (p.Waveform == Waveform::kSine && p.StartFrequency == p.FinalFrequency &&
      2LL * p.StartFrequency == format.sampleRate)
    throw Error(kSilentHalfRateSine);
}

namespace {

// 1/rate as an extended constant, for a format the synthesis makes.
long double OneOverRateOf(const SignalFormat& format) {
  CheckSynthesisFormat(format);
  return x87::Reciprocal(static_cast<std::uint32_t>(format.sampleRate));
}

// The exponential law's terms. With T = N/rate and L = T/ln(f1/f0):
// growth = 1/(L·rate) = ln(f1/f0)/N and scale = 2π·f0·L = 2π·f0·N/(rate·ln(f1/f0)).
// The synchronised law rounds K = f0·L to the nearest whole number (not 0):
// then 2π·f0·L·(k - 1) is a multiple of 2π for every whole k, so the k-th
// harmonic sin(k·phase(t)) is sin(phase(t + L·ln k)), the sweep itself, later
// and in phase; growth = f0/(K·rate), scale = 2π·K.
void SetLogarithmicTerms(ToneTerms& t, const ToneSource& p) {
  if (p.StartFrequency <= 0 || p.FinalFrequency <= 0)
    throw Error(kInvalidFloatingPointOperation);     // no logarithm
  if (p.StartFrequency == p.FinalFrequency) return;  // a constant tone
  const long double ratio = x87::Ln(static_cast<long double>(p.FinalFrequency) / p.StartFrequency);
  if (t.law == SweepLaw::kLogarithmic) {
    t.logGrowth = ratio / t.count;
    t.logScale = x87::kTwoPi * t.start * t.count * t.oneOverRate / ratio;
    return;
  }
  // K has the sign of the sweep's direction (L < 0 going down), and is at
  // least one cycle either way.
  const long long cycles = SynchronisedCycles(t.start, ratio, t.count, t.oneOverRate);
  t.logGrowth = t.start * t.oneOverRate / static_cast<long double>(cycles);
  t.logScale = x87::kTwoPi * static_cast<long double>(cycles);
}

}  // namespace

ToneTerms::ToneTerms(const SignalDefinition& signal, const SignalFormat& format)
    : ToneTerms(std::get<ToneSource>(signal.Source), signal, format) {}

ToneTerms::ToneTerms(const ToneSource& p, const SignalDefinition& signal,
                     const SignalFormat& format)
    : waveform(p.Waveform),
      law(p.Law),
      count(signal.SampleCount),
      span(Span(p.StartFrequency, p.FinalFrequency)),
      start(p.StartFrequency),
      sweepFactor(SweepFactorOf(p.Waveform)),
      oneOverRate(OneOverRateOf(format)),
      peak(signal.Gain * FullScaleOf(format.encoding)),
      integer(format.encoding != SampleEncoding::kFloat32) {
  if (IsLogarithmic(law)) SetLogarithmicTerms(*this, p);
}

long double ExactValue(const ToneTerms& terms, std::int32_t m) {
  return SampleValue(terms, m);
}

std::int32_t ExactSample(const ToneTerms& terms, std::int32_t m) {
  return RoundSample(ExactValue(terms, m));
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
