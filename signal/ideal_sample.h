#pragma once

// The ideal rule, which every 24-bit, 32-bit and float sample of a tone
// follows (16-bit samples keep the held rule of exact_sample.h):
//
// Sample m (1 <= m <= N) is the ideal waveform at the exact phase, times the
// exact peak and the fade's exact weight, rounded once, half to even on the
// exact value, to the encoding's integer or to the nearest float. Exactly:
//
// - The phase in turns. The linear law (and a constant tone under any law):
//   (f0·m + h·df·m²/N)/rate with h = 1/2 for the sine and 1 for the square
//   and the triangle, df = f1 - f0 wrapped in 32 bits; a rational number,
//   reduced modulo 1 in whole numbers without error. The exponential law:
//   (f0·N/(rate·ln(f1/f0)))·((f1/f0)^(m/N) - 1); the synchronised one:
//   K·(e^(m·f0/(K·rate)) - 1) with K the whole number of SynchronisedCycles
//   (sweep_law.h). No step is held: the constants are the real numbers.
// - The shape of a phase p in turns (p modulo 1 in [0, 1)): the sine
//   sin(2πp); the square +1 where that sine is >= 0 (so at both of its zeros,
//   p = 0 and p = 1/2) and -1 elsewhere; the triangle the straight lines
//   through (0, 0), (1/4, 1), (3/4, -1) and (1, 0), which is
//   (2/π)·arcsin(sin 2πp) taken exactly.
// - The peak: Gain (the held real GainOf gives) times the encoding's full
//   scale (FullScaleOf), an exact product.
// - The fade: sin²((π/2)·j/F) as FadeWeight states it, taken exactly.
// - A float sample whose value is zero is +0.
//
// The value is computed in binary128 (binary128_math.h) within a proven
// bound; where the bound leaves the rounding open, a triangle's rational value
// is rounded in whole numbers, and any other value lies on the boundary
// itself (the exact ties: sin 2πp = ±1/2 at p = k/12, a fade weight of 1/4,
// 1/2 or 3/4, a square's peak) and goes to even.

#include <cstdint>

#include "signal/binary128_math.h"
#include "signal/signal_format.h"
#include "signal/tone_source.h"
#include "signal/waveform.h"

namespace sonavel {

struct SignalDefinition;

// True for the encodings that follow the ideal rule: all but 16 bits.
constexpr bool FollowsIdealRule(SampleEncoding encoding) {
  return encoding != SampleEncoding::kInteger16;
}

// The terms of one tone in one format under the ideal rule.
struct IdealTerms {
  // For the tone of `signal` (its length, gain and the envelope's fade) in a
  // format CheckSynthesisFormat accepts. Throws Error("Invalid floating point
  // operation") for an exponential sweep from or to a frequency of 0 or less.
  IdealTerms(const ToneSource& tone, const SignalDefinition& signal, const SignalFormat& format);

  sonavel::Waveform waveform;
  SampleEncoding encoding;
  std::int64_t count;       // N
  std::int64_t fadeFrames;  // F
  // The rational phase: turns = (a·m + b·m²)/den, for the linear law and
  // for a constant tone under the exponential ones.
  bool rational = true;
  __int128 a = 0;
  __int128 b = 0;
  std::uint64_t den = 1;  // below 2^63
  // The exponential phase: turns = scale·(e^(m·growth) - 1), within
  // turnsError of the exact phase at every sample.
  binary128::Quad scale = 0;
  binary128::Quad growth = 0;
  binary128::Quad turnsError = 0;
  binary128::Quad stepOne = 1;    // e^growth
  binary128::Quad stepEight = 1;  // e^(8·growth)
  double largestTurns = 0;        // |phase| is at most this at every sample
  // The peak, exactly: peakSignificand·2^-peakShift, and as binary128.
  unsigned __int128 peakSignificand = 0;
  int peakShift = 0;
  binary128::Quad peak = 0;
};

// A sample under the ideal rule: `integer` for an integer encoding, `real`
// for float.
struct IdealValue {
  std::int32_t integer = 0;
  float real = 0.0F;
};

// Sample m (1 <= m <= N) by the ideal rule, in binary128. Throws
// Error("Invalid floating point operation") when an integer sample leaves
// the 32-bit range (a gain above 1).
IdealValue IdealSample(const IdealTerms& terms, std::int64_t m);

// The sample of a value known exactly (a multiple of the peak by 0, ±1/2
// or ±1): rounded half to even.
IdealValue RoundExactly(const IdealTerms& terms, binary128::Quad value);

// The same value before its rounding, within 2^-100 of the peak.
binary128::Quad IdealUnrounded(const IdealTerms& terms, std::int64_t m);

// (a·m + b·m²) mod den, in [0, den): the rational phase of sample m times den.
std::uint64_t PhaseResidue(const IdealTerms& terms, std::int64_t m);

// e^(m·growth) of the exponential phase, within 2^-105 of its value.
binary128::Quad PhaseGrowth(const IdealTerms& terms, std::int64_t m);

// Whether sample m lies in the fade (its weight below 1).
inline bool InIdealFade(const IdealTerms& terms, std::int64_t m) {
  return m <= terms.fadeFrames || m > terms.count - terms.fadeFrames;
}

}  // namespace sonavel
