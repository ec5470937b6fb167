#pragma once

// The sweep law: how the phase of a tone runs from its first sample to its
// last. The waveform's shape reads the phase the law gives (exact_sample.cpp).
//
// A new law is an enumerator here, its phase function and one case in
// sweep_law.cpp, and its answer in CoversLaw (fast_samples.cpp).

namespace sonavel {

enum class SweepLaw {
  // The frequency rises linearly from f0 over the N samples (see
  // generate_signal.h); a constant tone is the linear law with f1 = f0.
  kLinear,
};

struct ToneTerms;

// The phase, in radians, of sample m (1 <= m <= N) under the tone's law, in
// extended precision; the holds inside the law are made. Throws
// Error("Floating point overflow") when a held value cannot be held.
long double SweepPhase(const ToneTerms& terms, long double m);

}  // namespace sonavel
