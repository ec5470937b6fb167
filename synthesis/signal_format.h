#pragma once

// The one signal format of the whole system: 16-bit signed little-endian mono
// PCM at 44100 samples per second. Synthesis, wave output, the file writers,
// the programs, the tests and the benchmarks all take it from here.

#include <cstdint>

namespace sonavel {

inline constexpr int kSampleRate = 44100;  // samples per second
inline constexpr int kChannelCount = 1;
inline constexpr int kBitsPerSample = 16;
inline constexpr int kBytesPerSample = kChannelCount * kBitsPerSample / 8;  // block align
inline constexpr int kBytesPerSecond = kSampleRate * kBytesPerSample;
// The peak sample value at 0 dB (not 32768, so the wave is symmetric).
inline constexpr int kFullScale = 32767;

}  // namespace sonavel
