/*
 * Builds the sound a stop puts in place of what is still held, from a gain computed once a frame
 * and applied alike to each channel's sample in it. The byte version does the work for every
 * encoding; the 16-bit one views its samples as bytes, calls it at 44100 Hz and copies the result
 * back. Both return as much as they were given.
 */
#include "audio/fade_out.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace sonavel {
namespace {

// The gain of frame `frame` of the held sound.
double GainAt(std::size_t frame, std::size_t keepFrames, std::size_t fadeFrames) {
  if (frame < keepFrames) return 1.0;
  // The +1 on both sides keeps the end points 1 and 0 out of the fade, so no frame repeats the
  // level beside it. With 3 fade frames the steps are 1/4, 2/4 and 3/4, the gains about 0.85, 0.5
  // and 0.15.
  const double step =
      static_cast<double>(frame - keepFrames + 1) / static_cast<double>(fadeFrames + 1);
  return 0.5 * (1.0 + std::cos(std::numbers::pi * step));
}

// One sample of `width` bytes, little-endian, faded by `gain`.
void Fade(const std::uint8_t* in, std::uint8_t* out, SampleEncoding encoding, double gain) {
  if (encoding == SampleEncoding::kFloat32) {
    float value;
    std::memcpy(&value, in, 4);
    value = static_cast<float>(value * gain);
    std::memcpy(out, &value, 4);
    return;
  }
  const int width = BytesPerSample(encoding);
  // Sign-extended from the top byte.
  std::uint32_t bits = 0;
  for (int b = 0; b < width; ++b)
    bits |= static_cast<std::uint32_t>(in[b]) << (8 * (b + 4 - width));
  // The bytes were placed at the top of the word so that this shift brings the sign down: 24-bit
  // FF FF FF becomes FFFFFF00, then -1.
  const auto value = static_cast<std::int32_t>(bits) >> (8 * (4 - width));
  const auto faded = static_cast<std::uint32_t>(std::lround(value * gain));
  for (int b = 0; b < width; ++b) out[b] = static_cast<std::uint8_t>(faded >> (8 * b));
}

}  // namespace

std::vector<std::uint8_t> FadedOut(std::span<const std::uint8_t> held, const SignalFormat& format,
                                   std::size_t keepFrames) {
  // Zeroed from the start: the silence after the fade and a trailing partial frame are simply
  // never written.
  std::vector<std::uint8_t> out(held.size(), 0);
  const std::size_t frameBytes = static_cast<std::size_t>(format.BytesPerFrame());
  const std::size_t width = static_cast<std::size_t>(BytesPerSample(format.encoding));
  const std::size_t fadeFrames = FadeFramesAt(format.sampleRate);
  const std::size_t frames = frameBytes == 0 ? 0 : held.size() / frameBytes;
  for (std::size_t frame = 0; frame < frames && frame < keepFrames + fadeFrames; ++frame) {
    const double gain = GainAt(frame, keepFrames, fadeFrames);
    for (std::size_t at = frame * frameBytes; at < (frame + 1) * frameBytes; at += width)
      Fade(held.data() + at, out.data() + at, format.encoding, gain);
  }
  return out;
}

std::vector<std::int16_t> FadedOut(std::span<const std::int16_t> held, std::size_t channels,
                                   std::size_t keepFrames) {
  if (channels == 0) return std::vector<std::int16_t>(held.size(), 0);
  const SignalFormat format{44100, static_cast<int>(channels), SampleEncoding::kInteger16};
  // The samples as they lie in memory: little-endian, as the buffers hold them.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(held.data());
  const std::vector<std::uint8_t> faded =
      FadedOut(std::span(bytes, held.size() * sizeof(std::int16_t)), format, keepFrames);
  std::vector<std::int16_t> out(held.size());
  // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
  if (!faded.empty()) std::memcpy(out.data(), faded.data(), faded.size());
  return out;
}

}  // namespace sonavel
