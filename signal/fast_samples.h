#pragma once

#include <cstdint>

#include "signal/exact_sample.h"

namespace sonavel {

// The same samples as ExactSample, computed four or sixteen at a time in double and
// double-double arithmetic with an error bound for every step. A sample whose
// bound comes near a decision (a rounding of a held real, the sign of the
// square's sine, the triangle's ±1 test, the rounding to an integer) is
// handed to ExactSample, so every sample is the one ExactSample gives.
//
// The processor's sine is followed as it is: it reduces its argument by a
// 66-bit approximation of π, so for large phases it differs from the true
// sine; the fast evaluation reduces by the same constant.

// True when the processor has the vector instructions used (AVX2 and FMA).
bool FastSamplesSupported();

// True when it also has AVX-512 (F, DQ and VL), which evaluates sixteen
// samples at a time (two registers of eight) instead of four.
bool SixteenLanesSupported();

// The lanes FastSamples uses: sixteen where the processor has them, or four.
enum class FastLanes { kWidest, kFour };

// True when the calling thread rounds as the tone rules assume: the x87
// control word is the default (round to nearest, 64-bit precision, all
// exceptions masked) and so is the SSE control (round to nearest, no flushing
// of denormals).
bool DefaultFloatingPointEnvironment();

// True when FastSamples may be used for this tone: its waveform and sweep law
// are ones the vector evaluation has proved, it is rounded to integers (any
// of the integer encodings: the bounds are relative to the peak), and no
// sample of it can leave the 32-bit range (the errors are left to the exact
// path). For anything else the exact evaluation answers.
bool FastSamplesCover(const ToneTerms& terms);

// Writes samples first..last (1 <= first <= last <= N) to `out` as the
// integers ExactSample gives, fade not applied (the caller leaves the fade's
// samples to the exact path). Needs FastSamplesSupported(), the default
// environment and FastSamplesCover(terms). Returns how many samples went to
// ExactSample; `*current` is the sample being handed over, for an error
// thrown by it.
std::int64_t FastSamples(const ToneTerms& terms, std::int32_t first, std::int32_t last,
                         std::int32_t* out, std::int32_t* current,
                         FastLanes lanes = FastLanes::kWidest);

// The estimates the vector evaluation decides by, one lane at a time, for
// checking their bounds: the processor's sine of a held phase (|phase| <
// 2^36) as the sine and the square evaluate it and as the triangle does, and
// the triangle's extended-precision value before its hold for that phase and
// its held sine (|s| <= 1). The true result lies within `error` of value +
// low; an infinite error means the estimate cannot decide.
struct Estimate {
  double value;
  double low;
  double error;
};
Estimate EstimateSine(double heldPhase);
Estimate EstimateTriangleSine(double heldPhase);
Estimate EstimateTriangle(double heldPhase, double heldSine);

}  // namespace sonavel
