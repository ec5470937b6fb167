#include "synthesis/sweep_law.h"

#include <stdexcept>

#include "synthesis/exact_sample.h"
#include "synthesis/held_real.h"
#include "synthesis/runtime_math.h"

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
