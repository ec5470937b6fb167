#pragma once

#include <cstdint>

namespace sonavel {

// The inputs of one synthesis, as read from the window.
struct ToneParameters {
  std::int32_t StartFrequency = 0;  // f0, hertz
  std::int32_t FinalFrequency = 0;  // f1, hertz; equal to f0 for a constant tone
  std::int32_t SampleCount = 0;     // N: 44100 per second
  int WaveformIndex = 0;            // 0 sine, 1 square, 2 triangular; others give no samples
  long double Gain = 1.0L;          // A, a held real made by GainOf
};

}  // namespace sonavel
