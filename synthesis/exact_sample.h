#pragma once

#include <cstdint>

#include "synthesis/signal_format.h"
#include "synthesis/sweep_law.h"
#include "synthesis/tone_parameters.h"
#include "synthesis/waveform.h"

namespace sonavel {

// Throws Error("Cannot make <format> samples: ...") unless the synthesis
// makes samples in `format`: one channel of 16-bit integers, at 1 Hz or more.
void CheckSynthesisFormat(const SignalFormat& format);

// The terms of one tone in one format that every sample uses, as
// extended-precision values.
struct ToneTerms {
  // Throws as CheckSynthesisFormat does.
  ToneTerms(const ToneParameters& parameters, const SignalFormat& format);

  sonavel::Waveform waveform;
  SweepLaw law;
  long double count;        // N
  long double span;         // f1 - f0, wrapped in 32 bits
  long double start;        // f0
  long double sweepFactor;  // the factor on m in the linear law: 0.5 for the sine, else 1
  long double oneOverRate;  // the phase is multiplied by this, never divided by the rate
  long double peak;         // Gain · full scale, exact
};

// Sample m (1 <= m <= N) of the tone: the definition of every sample, computed
// step by step in x87 extended precision with the processor's own sine and
// arctangent, exactly in the order the tone rules give: the law's phase
// (sweep_law.h), then the waveform's shape. Needs the default x87 control
// word (round to nearest, 64-bit precision) to give the tone's samples.
// Throws Error("Invalid floating point operation") when the rounded value
// leaves the 32-bit range, Error("Floating point overflow") when a held value
// cannot be held.
std::int32_t ExactSample(const ToneTerms& terms, std::int32_t m);

// +1 for s >= 0 (zero included), -1 for s < 0.
int SquareValue(long double heldSine);

// (2/π)·arcsin(sin phase) as a held real: the triangle in step with the sine.
long double TriangleValue(long double heldPhase);

// Stores the low 16 bits of a sample at `to`, low byte first.
inline void StoreSample(std::int32_t sample, std::uint8_t* to) {
  to[0] = static_cast<std::uint8_t>(sample & 0xFF);
  to[1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
}

}  // namespace sonavel
