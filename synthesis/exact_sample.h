#pragma once

#include <cstdint>

#include "synthesis/signal_format.h"
#include "synthesis/tone_parameters.h"

namespace sonavel {

// The phase is multiplied by this reciprocal, never divided by 44100.
inline constexpr long double kOneOverSampleRate = 1.0L / kSampleRate;

// The terms of one tone that every sample uses, as extended-precision values.
struct ToneTerms {
  explicit ToneTerms(const ToneParameters& parameters);

  int waveform;       // 0, 1 or 2
  long double count;  // N
  long double span;   // f1 - f0, wrapped in 32 bits
  long double start;  // f0
  long double peak;   // Gain · 32767, exact
};

// Sample m (1 <= m <= N) of the tone: the definition of every sample, computed
// step by step in x87 extended precision with the processor's own sine and
// arctangent, exactly in the order the tone rules give. Needs the default x87
// control word (round to nearest, 64-bit precision) to give the tone's
// samples. Throws Error("Invalid floating point operation") when the rounded
// value leaves the 32-bit range, Error("Floating point overflow") when a held
// value cannot be held.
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
