#pragma once

// The sound that replaces what the server still holds of a stream when output
// stops, so that it ends without a click: the held sound unchanged for a
// while (what the sink may take before the replacement reaches it), then a
// short fade to silence, then silence to the end of what was held.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "signal/signal_format.h"

namespace sonavel {

// The fade's length in frames at `sampleRate` frames a second: 4 ms.
constexpr std::size_t FadeFramesAt(int sampleRate) {
  return static_cast<std::size_t>(sampleRate) * 4 / 1000;
}
// At 44100 Hz: 176 frames.
inline constexpr std::size_t kFadeFrames = FadeFramesAt(44100);

// `held`: interleaved samples in `format` (signal_format.h), as the server
// holds them from its read position on. The result has the same length: the
// first `keepFrames` frames as held, the next FadeFramesAt(rate) faded along
// half a cosine from just below 1 to just above 0, and silence after. Integer
// samples are rounded to the nearest, floats multiplied as they are.
// (Shorter when `held` is; a trailing partial frame is silence.)
std::vector<std::uint8_t> FadedOut(std::span<const std::uint8_t> held, const SignalFormat& format,
                                   std::size_t keepFrames);

// The same for 16-bit samples of `channels` channels at 44100 Hz.
std::vector<std::int16_t> FadedOut(std::span<const std::int16_t> held, std::size_t channels,
                                   std::size_t keepFrames);

}  // namespace sonavel
