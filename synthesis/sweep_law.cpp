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

}  // namespace

long double SweepPhase(const ToneTerms& terms, long double m) {
  switch (terms.law) {
    case SweepLaw::kLinear:
      return LinearPhase(terms, m);
  }
  throw std::invalid_argument("a value that names no sweep law");
}

}  // namespace sonavel
