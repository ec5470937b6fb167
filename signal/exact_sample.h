#pragma once

#include <cstdint>

#include "signal/signal_definition.h"
#include "signal/signal_format.h"
#include "signal/sweep_law.h"
#include "signal/tone_source.h"
#include "signal/waveform.h"

namespace sonavel {

// Throws Error("Cannot make <format> samples: ...") unless the synthesis
// makes samples in `format`: 1 to kMaxChannels channels (one for each
// speaker of its channel mask, or one or two without one), at 1 Hz or more,
// in any encoding.
void CheckSynthesisFormat(const SignalFormat& format);

// A sine at exactly half the rate is sin(π·m), zero at every sample.
inline constexpr const char* kSilentHalfRateSine = "a sine at half the sample rate is silent";

// Throws Error(kSilentHalfRateSine) for a constant sine (f0 = f1, either law)
// at half the rate of `format`.
void CheckAudibleTone(const ToneSource& tone, const SignalFormat& format);

// The terms of one tone in one format that every sample uses, as
// extended-precision values.
struct ToneTerms {
  // The terms of the signal's tone (its source must be a ToneSource). Throws
  // as CheckSynthesisFormat does.
  ToneTerms(const SignalDefinition& signal, const SignalFormat& format);
  ToneTerms(const ToneSource& tone, const SignalDefinition& signal, const SignalFormat& format);

  sonavel::Waveform waveform;
  SweepLaw law;
  long double count;        // N
  long double span;         // f1 - f0, wrapped in 32 bits
  long double start;        // f0
  long double sweepFactor;  // the factor on m in the linear law: 0.5 for the sine, else 1
  long double oneOverRate;  // the phase is multiplied by this, never divided by the rate
  long double peak;         // Gain · the encoding's full scale (FullScaleOf), exact
  // The exponential laws: phase = logScale·(e^(m·logGrowth) - 1), with
  // logGrowth = 1/(L·rate) and logScale = 2π·f0·L (see SweepPhase). Zero
  // growth for f1 = f0, whose phase is the constant tone's.
  long double logGrowth = 0.0L;
  long double logScale = 0.0L;
  bool integer;  // rounded to the encoding's integers, or a float
};

// Sample m (1 <= m <= N) of a 16-bit tone (the other encodings follow
// ideal_sample.h): the definition of every such sample, computed
// step by step in x87 extended precision with the processor's own sine and
// arctangent, exactly in the order the tone rules give: the law's phase
// (sweep_law.h), then the waveform's shape. Needs the default x87 control
// word (round to nearest, 64-bit precision) to give the tone's samples.
// Throws Error("Invalid floating point operation") when the rounded value
// leaves the 32-bit range, Error("Floating point overflow") when a held value
// cannot be held.
std::int32_t ExactSample(const ToneTerms& terms, std::int32_t m);

// Sample m before its rounding and the envelope: peak times the waveform's
// value. Where the envelope's weight is 1, a float sample is this value
// rounded to float and an integer one is ExactSample; elsewhere the weight
// (envelope.h) multiplies it first.
long double ExactValue(const ToneTerms& terms, std::int32_t m);

// +1 for s >= 0 (zero included), -1 for s < 0.
int SquareValue(long double heldSine);

// (2/π)·arcsin(sin phase) as a held real: the triangle in step with the sine.
long double TriangleValue(long double heldPhase);

// Stores the low 16, 24 or all 32 bits of an integer sample for `encoding`,
// low byte first (an integer sample's bits beyond the encoding are dropped).
inline void StoreIntegerSample(std::int32_t sample, SampleEncoding encoding, std::uint8_t* to) {
  const auto bits = static_cast<std::uint32_t>(sample);
  to[0] = static_cast<std::uint8_t>(bits);
  to[1] = static_cast<std::uint8_t>(bits >> 8);
  if (encoding == SampleEncoding::kInteger16) return;
  to[2] = static_cast<std::uint8_t>(bits >> 16);
  if (encoding == SampleEncoding::kInteger24) return;
  to[3] = static_cast<std::uint8_t>(bits >> 24);
}

}  // namespace sonavel
