#include "audio/fade_out.h"

#include <cmath>
#include <numbers>

namespace sonavel {

std::vector<std::int16_t> FadedOut(std::span<const std::int16_t> held, std::size_t channels,
                                   std::size_t keepFrames) {
  std::vector<std::int16_t> out(held.size(), 0);
  const std::size_t frames = channels == 0 ? 0 : held.size() / channels;
  for (std::size_t frame = 0; frame < frames && frame < keepFrames + kFadeFrames; ++frame) {
    double gain = 1.0;
    if (frame >= keepFrames) {
      const double step = static_cast<double>(frame - keepFrames + 1) / (kFadeFrames + 1);
      gain = 0.5 * (1.0 + std::cos(std::numbers::pi * step));
    }
    for (std::size_t channel = 0; channel < channels; ++channel) {
      const std::size_t i = frame * channels + channel;
      out[i] = static_cast<std::int16_t>(std::lround(held[i] * gain));
    }
  }
  return out;
}

}  // namespace sonavel
