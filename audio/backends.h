#pragma once

// The sound backends this build has, in the order they are tried: the first
// is the one played through unless another is chosen (--backend) or stands
// in for it; a fallback stands in for those before it while no sound server
// of theirs runs. This table is the one place a backend is chosen from.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "audio/input_backend.h"
#include "audio/output_backend.h"

namespace sonavel {

struct SoundBackend {
  // What --backend takes; empty when the build has nothing to choose from.
  std::string_view name;
  // What the user knows it by, in a sentence: "ALSA", "waveOut".
  std::string_view title;
  // Its outputs, whose streams keep `buffering`.
  std::unique_ptr<OutputBackend> (*output)(Buffering buffering);
  // Its inputs; null when it records nothing.
  std::unique_ptr<InputBackend> (*input)();
  // Stands in while no sound server runs. Its outputs and inputs are named
  // by the system's own names, as there is no server's list to number them.
  bool fallback;
};

// The table, in its order.
std::span<const SoundBackend> SoundBackends();

// The backend --backend names `name`; null when there is none.
const SoundBackend* FindSoundBackend(std::string_view name);

// The first fallback of the table; null when there is none.
const SoundBackend* FallbackBackend();

// The names --backend takes: "pulse or alsa".
std::string SoundBackendNames();

}  // namespace sonavel
