#pragma once

// The sound that replaces what the server still holds of a stream when output
// stops, so that it ends without a click: the held sound unchanged for a
// while (what the sink may take before the replacement reaches it), then a
// short fade to silence, then silence to the end of what was held.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sonavel {

// The fade's length in frames: 4 ms at 44100 Hz.
inline constexpr std::size_t kFadeFrames = 176;

// `held`: interleaved 16-bit samples of `channels` channels, as the server
// holds them from its read position on. The result has the same length: the
// first `keepFrames` frames as held, the next kFadeFrames faded along half a
// cosine from just below 1 to just above 0, and zeros after. (Shorter when
// `held` is.)
std::vector<std::int16_t> FadedOut(std::span<const std::int16_t> held, std::size_t channels,
                                   std::size_t keepFrames);

}  // namespace sonavel
