#pragma once

// The format of a signal: how many samples a second, how many channels, and
// how each sample is encoded. A SignalBuffer carries its format; synthesis,
// the file writers and the output read it from there.

#include <array>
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
  // The speaker of each channel, as WAV's channel mask gives them (see
  // channel_map.h: the channels are the mask's speakers in the order of their
  // bits); 0 for the plain layouts, one channel or front left and right.
  std::uint32_t channelMask = 0;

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

// The sample rates a signal may have, in frames per second.
inline constexpr auto kSampleRates =
    std::to_array<int>({44100, 48000, 88200, 96000, 176400, 192000});

// True when `rate` is one of kSampleRates.
constexpr bool IsSampleRate(int rate) {
  for (const int r : kSampleRates)
    if (r == rate) return true;
  return false;
}

// The peak of a 16-bit integer sample at 0 dB (not 32768, so the wave is
// symmetric).
inline constexpr int kFullScale16 = 32767;

// The peak of an integer sample at 0 dB: the largest positive value of the
// encoding, 2^(bits-1) - 1, so that every wave stays symmetric (32767,
// 8388607, 2147483647). A float sample's full scale is 1.
constexpr long double FullScaleOf(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::kInteger16:
      return kFullScale16;
    case SampleEncoding::kInteger24:
      return 8388607.0L;
    case SampleEncoding::kInteger32:
      return 2147483647.0L;
    case SampleEncoding::kFloat32:
      return 1.0L;
  }
  return 0.0L;  // not an encoding
}

// The encodings by the names the command line takes: "16", "24", "32" and
// "float".
struct EncodingName {
  SampleEncoding encoding;
  const char* key;
};
inline constexpr auto kEncodings = std::to_array<EncodingName>({
    {SampleEncoding::kInteger16, "16"},
    {SampleEncoding::kInteger24, "24"},
    {SampleEncoding::kInteger32, "32"},
    {SampleEncoding::kFloat32, "float"},
});

// "44100 Hz, 1 channel, 16-bit integer", for messages; a format with a
// channel mask names its speakers: "48000 Hz, 6 channels (FL FR FC LFE BL
// BR), 24-bit integer".
std::string DescribeFormat(const SignalFormat& format);

}  // namespace sonavel
