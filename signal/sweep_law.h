#pragma once

// The sweep law: how the phase of a tone runs from its first sample to its
// last. The waveform's shape reads the phase the law gives (exact_sample.cpp).
//
// A new law is an enumerator here, its phase function and one case in
// sweep_law.cpp, and its answer in CoversLaw (fast_samples.cpp) with its
// phase in fast_kernel.inc.

#include <cstdint>

namespace sonavel {

enum class SweepLaw {
  // The frequency rises linearly from f0 over the N samples (see
  // generate_signal.h); a constant tone is the linear law with f1 = f0.
  kLinear,
  // The frequency rises exponentially from f0 to f1 over the N samples, the
  // same for every waveform: phase(t) = 2π·f0·L·(e^(t/L) - 1) with t = m/rate
  // and L = T/ln(f1/f0), T = N/rate.
  kLogarithmic,
  // kLogarithmic with K = f0·L rounded to the nearest whole number (not 0; L
  // is negative for a sweep down), so that the k-th harmonic of the sweep is
  // the sweep itself delayed by L·ln k, in phase. The sweep keeps f0 and f1:
  // its duration is taken from the rounded L, T = L·ln(f1/f0), in whole
  // samples (SynchronisedSweepSamples), so that it ends at f1. (It used to
  // keep N and end at f0·e^(T/L), which could lie far from f1, past half the
  // rate.)
  kLogarithmicSync,
};

// The synchronised law's K for a sweep from f0 to f1 over `samples` samples
// at 1/rate = oneOverRate: f0·(samples/rate)/ln(f1/f0) rounded to the
// nearest, ±1 where that is 0; `ratio` is ln(f1/f0).
long long SynchronisedCycles(long double f0, long double ratio, long double samples,
                             long double oneOverRate);

// The samples of a synchronised sweep asked to last `asked` samples at
// `rate`: K from the asked duration, then N = K·ln(f1/f0)·rate/f0 rounded to
// the nearest, less as many samples as keep its last sample's frequency,
// f0·e^(N·f0/(K'·rate)) with K' the law's K for N, at or below half the
// rate; at least 1. `asked` itself for no sweep (f0 = f1, or a frequency or
// `asked` of 0 or less). Throws Error("Floating point overflow") for a
// count past the 32-bit range.
std::int32_t SynchronisedSweepSamples(std::int32_t f0, std::int32_t f1, std::int32_t asked,
                                      int rate);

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
