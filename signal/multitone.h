#pragma once

// The multitone: tones of equal amplitude, each on a whole bin of a period
// of one second (whole hertz), so that the signal repeats exactly every
// second and an analysis over whole seconds sees each tone in one bin.
//
// With N tones of frequencies f_i (i = 0 .. N-1) at `rate`, sample j of the
// period (j = 0 .. rate - 1, sample m of the signal is j = (m - 1) mod rate)
// is
//   v_j = Σ_i sin(2π·((f_i·j + p_i) mod rate)/rate) / S,
// with Newman's phases for a low crest factor, each taken to the nearest
// whole step of the period:
//   p_i = the nearest integer to rate·i²/(2N) (a half up), i.e. a phase of
//   2π·p_i/rate ≈ π·i²/N,
// and S the largest |Σ| over the period, so that the signal's largest sample
// is the level's peak (periodic_source.h gives the rounding). Each tone then
// has the amplitude 1/S of that peak, and the crest factor is 1/RMS(v).
// The sum runs in x87 extended precision, tone by tone in the order given.
// It is made in double, tone by tone over the whole period, with a bound on
// its distance from the definition's; a sample near a change of its rounding
// is made from the definition's sum (periodic_source.h), so every sample is
// the definition's.

#include <cstdint>
#include <string>
#include <vector>

#include "signal/periodic_source.h"

namespace sonavel {

// The default: the 31 nominal third-octave centres from 20 Hz to 20 kHz,
// each on its whole hertz (31.5 Hz on 32).
std::vector<std::int32_t> ThirdOctaveTones();

// N tones spread evenly on a logarithmic scale from 20 Hz to 20 kHz: f_i =
// 20·1000^(i/(N-1)) to the nearest hertz (1 kHz for N = 1). Empty when two of
// them fall on the same hertz.
std::vector<std::int32_t> LogSpacedTones(int count);

struct Multitone {
  std::vector<std::int32_t> frequencies;  // distinct, 1 .. rate/2 - 1
};

struct MultitonePeriod {
  // v_j, one second, computed in double within refinement.bound of the
  // definition's (periodic_source.h: the samples round as the definition's).
  std::vector<long double> values;
  PeriodRefinement refinement;
  long double toneAmplitude;  // 1/S: each tone's amplitude, of the peak
  long double crestFactor;    // 1/RMS(v)
};

// The period at `rate`.
MultitonePeriod MultitonePeriodOf(const Multitone& multitone, int rate);

// Empty when the tones can be made at `rate`, else why not: "the tones must
// be distinct", "a tone of 30000 Hz is not below half the rate (24000 Hz)".
std::string MultitoneProblem(const Multitone& multitone, int rate);

}  // namespace sonavel
