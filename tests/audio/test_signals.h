#pragma once

// Signals for the audio tests: every sample distinct from its neighbours and
// never zero, so that a recording shows exactly where a buffer starts and ends
// and any lost, repeated or inserted sample.

#include <cstdint>
#include <cstring>
#include <vector>

#include "signal/signal_buffer.h"
#include "tests/support/samples.h"

namespace sonavel::test {

inline SignalBuffer NoiseBuffer(std::size_t samples, std::uint32_t start) {
  SignalBuffer buffer;
  std::uint8_t* out = buffer.Extend(2 * samples);
  std::uint32_t state = start;
  for (std::size_t i = 0; i < samples; ++i) {
    state = state * 1664525u + 1013904223u;
    std::uint16_t sample = static_cast<std::uint16_t>(state >> 16);
    if (sample == 0) sample = 1;
    *out++ = static_cast<std::uint8_t>(sample & 0xFF);
    *out++ = static_cast<std::uint8_t>(sample >> 8);
  }
  return buffer;
}

// `frames` frames in `format` made the same way: integers of any width from
// the same noise, floats within +-0.5.
inline SignalBuffer NoiseIn(const SignalFormat& format, std::size_t frames, std::uint32_t start) {
  const std::size_t bytes = frames * static_cast<std::size_t>(format.BytesPerFrame());
  const SignalBuffer noise = NoiseBuffer((bytes + 1) / 2, start);
  SignalBuffer buffer(format);
  std::uint8_t* out = buffer.Extend(bytes);
  std::memcpy(out, noise.Data(), bytes);
  if (format.encoding == SampleEncoding::kFloat32) {
    for (std::size_t at = 0; at < bytes; at += 4) {
      std::int32_t value;
      std::memcpy(&value, out + at, 4);
      const float sample = static_cast<float>(value) / 4294967296.0f;
      std::memcpy(out + at, &sample, 4);
    }
  }
  return buffer;
}

inline std::vector<std::int16_t> SamplesOf(const SignalBuffer& buffer) {
  return SamplesOf(buffer.Data(), buffer.Size());
}

inline std::vector<std::int16_t> Repeated(const std::vector<std::int16_t>& samples, int times) {
  std::vector<std::int16_t> all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), samples.begin(), samples.end());
  return all;
}

}  // namespace sonavel::test
