#pragma once

// The format of a signal: how many samples a second, how many channels, and
// how each sample is encoded. A SignalBuffer carries its format; synthesis,
// the file writers and the output read it from there.

#include <cstdint>
#include <string>

namespace sonavel {

// How one sample of one channel is stored, little-endian.
enum class SampleEncoding { kInteger16, kInteger24, kInteger32, kFloat32 };

// Bits of one sample in `encoding`.
constexpr int BitsPerSample(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::kInteger16:
      return 16;
    case SampleEncoding::kInteger24:
      return 24;
    case SampleEncoding::kInteger32:
    case SampleEncoding::kFloat32:
      return 32;
  }
  return 0;  // not an encoding
}

// Bytes of one sample in `encoding`.
constexpr int BytesPerSample(SampleEncoding encoding) {
  return BitsPerSample(encoding) / 8;
}

struct SignalFormat {
  int sampleRate;  // frames per second
  int channels;    // samples per frame, interleaved
  SampleEncoding encoding;

  // Bytes of one frame: a sample of every channel (the block align).
  constexpr int BytesPerFrame() const { return channels * BytesPerSample(encoding); }
  constexpr std::int64_t BytesPerSecond() const {
    return static_cast<std::int64_t>(sampleRate) * BytesPerFrame();
  }
  constexpr bool operator==(const SignalFormat&) const = default;
};

// The format of every signal unless another is asked for: 44100 frames per
// second, one channel, 16-bit signed integers.
inline constexpr SignalFormat kDefaultSignalFormat{44100, 1, SampleEncoding::kInteger16};

// The peak of a 16-bit integer sample at 0 dB (not 32768, so the wave is
// symmetric).
inline constexpr int kFullScale16 = 32767;

// "44100 Hz, 1 channel, 16-bit integer", for messages.
std::string DescribeFormat(const SignalFormat& format);

}  // namespace sonavel
