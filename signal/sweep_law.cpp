#include "signal/sweep_law.h"

#include <climits>
#include <stdexcept>

#include "signal/error.h"
#include "signal/exact_sample.h"
#include "signal/held_real.h"
#include "signal/runtime_math.h"

namespace sonavel {
namespace {

// base = held((((m·h)/N)·df + f0)·2π), phase = (base·m)·(1/rate), with h the
// waveform's sweep factor (0.5 for the sine). The instantaneous frequency
// rises linearly from f0 by 2h·df over the N samples.
long double LinearPhase(const ToneTerms& t, long double m) {
  const long double base =
      HoldReal((((m * t.sweepFactor) / t.count) * t.span + t.start) * x87::kTwoPi);
  return (base * m) * t.oneOverRate;
}

// phase = scale·(e^(m·growth) - 1) (exact_sample.cpp makes the terms); the
// constant tone's 2π·f0·m/rate where f1 = f0. No step is held.
long double LogarithmicPhase(const ToneTerms& t, long double m) {
  if (t.logGrowth == 0.0L) return ((x87::kTwoPi * t.start) * m) * t.oneOverRate;
  return t.logScale * (x87::Exp(m * t.logGrowth) - 1.0L);
}

}  // namespace

long long SynchronisedCycles(long double f0, long double ratio, long double samples,
                             long double oneOverRate) {
  long long cycles = x87::RoundToInteger(f0 * samples * oneOverRate / ratio);
  if (cycles == 0) cycles = ratio > 0 ? 1 : -1;
  return cycles;
}

std::int32_t SynchronisedSweepSamples(std::int32_t f0, std::int32_t f1, std::int32_t asked,
                                      int rate) {
  if (f0 <= 0 || f1 <= 0 || f0 == f1 || asked <= 0 || rate <= 0) return asked;
  const long double start = f0;
  const long double ratio = x87::Ln(static_cast<long double>(f1) / f0);
  const long double oneOverRate = x87::Reciprocal(static_cast<std::uint32_t>(rate));
  const long long cycles = SynchronisedCycles(start, ratio, asked, oneOverRate);
  long long samples = x87::RoundToInteger(cycles * ratio * rate / start);
  if (samples > INT32_MAX) throw Error(kFloatingPointOverflow);
  // The last sample's frequency as the law gives it (growth f0/(K·rate)).
  const auto passesHalfTheRate = [&](long long n) {
    const long double growth =
        start * oneOverRate /
        static_cast<long double>(SynchronisedCycles(start, ratio, n, oneOverRate));
    return start * x87::Exp(n * growth) > rate / 2.0L;
  };
  while (samples > 1 && passesHalfTheRate(samples)) --samples;
  return static_cast<std::int32_t>(samples < 1 ? 1 : samples);
}

long double SweepPhase(const ToneTerms& terms, long double m) {
  switch (terms.law) {
    case SweepLaw::kLinear:
      return LinearPhase(terms, m);
    case SweepLaw::kLogarithmic:
    case SweepLaw::kLogarithmicSync:
      return LogarithmicPhase(terms, m);
  }
  throw std::invalid_argument("a value that names no sweep law");
}

}  // namespace sonavel
