#pragma once

// The sweep law: how the phase of a tone runs from its first sample to its
// last. The waveform's shape reads the phase the law gives (exact_sample.cpp).
//
// A new law is an enumerator here, its phase function and one case in
// sweep_law.cpp, and its answer in CoversLaw (fast_samples.cpp) with its
// phase in fast_kernel.inc.

namespace sonavel {

enum class SweepLaw {
  // The frequency rises linearly from f0 over the N samples (see
  // generate_signal.h); a constant tone is the linear law with f1 = f0.
  kLinear,
  // The frequency rises exponentially from f0 to f1 over the N samples, the
  // same for every waveform: phase(t) = 2π·f0·L·(e^(t/L) - 1) with t = m/rate
  // and L = T/ln(f1/f0), T = N/rate.
  kLogarithmic,
  // kLogarithmic with f0·L rounded to the nearest whole number (not 0; L is
  // negative for a sweep down),
  // so that the k-th harmonic of the sweep is the sweep itself delayed by
  // L·ln k, in phase: the frequency still starts at f0, N stays as asked, and
  // the end frequency is f0·e^(T/L), near f1.
  kLogarithmicSync,
};

// True for the two exponential laws.
constexpr bool IsLogarithmic(SweepLaw law) {
  return law == SweepLaw::kLogarithmic || law == SweepLaw::kLogarithmicSync;
}

struct ToneTerms;

// The phase, in radians, of sample m (1 <= m <= N) under the tone's law, in
// extended precision; the holds inside the law are made. Throws
// Error("Floating point overflow") when a held value cannot be held.
long double SweepPhase(const ToneTerms& terms, long double m);

}  // namespace sonavel
