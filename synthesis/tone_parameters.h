#pragma once

#include <cstdint>

#include "synthesis/sweep_law.h"
#include "synthesis/waveform.h"

namespace sonavel {

// The inputs of one synthesis, as read from the window or the command line.
// The signal's format is the buffer's (signal_format.h).
struct ToneParameters {
  std::int32_t StartFrequency = 0;  // f0, hertz
  std::int32_t FinalFrequency = 0;  // f1, hertz; equal to f0 for a constant tone
  std::int32_t SampleCount = 0;     // N: the duration times the sample rate
  sonavel::Waveform Waveform = sonavel::Waveform::kSine;  // one naming none gives no samples
  long double Gain = 1.0L;                                // A, a held real made by GainOf
  SweepLaw Law = SweepLaw::kLinear;
};

}  // namespace sonavel
