#include "audio/backends.h"

#if SONAVEL_WITH_LINUX_SOUND
#include "audio/alsa/alsa_backend.h"
#include "audio/alsa/alsa_capture.h"
#include "audio/pulse/pulse_backend.h"
#include "audio/pulse/pulse_capture.h"
#elif SONAVEL_WITH_WINMM
#include "audio/winmm/winmm_backend.h"
#endif

namespace sonavel {
namespace {

template <typename Backend>
std::unique_ptr<OutputBackend> OutputsOf(Buffering buffering) {
  return std::make_unique<Backend>(buffering);
}

template <typename Backend>
std::unique_ptr<InputBackend> InputsOf() {
  return std::make_unique<Backend>();
}

#if SONAVEL_WITH_WINMM
// waveOut's streams keep what the system keeps.
std::unique_ptr<OutputBackend> WinmmOutputs(Buffering /*buffering*/) {
  return std::make_unique<WinmmBackend>();
}
#endif

#if SONAVEL_WITH_LINUX_SOUND
constexpr SoundBackend kBackends[] = {
    {"pulse", "the sound server", OutputsOf<PulseBackend>, InputsOf<PulseInputBackend>, false},
    {"alsa", "ALSA", OutputsOf<AlsaBackend>, InputsOf<AlsaInputBackend>, true},
};
#elif SONAVEL_WITH_WINMM
constexpr SoundBackend kBackends[] = {
    {"", "waveOut", WinmmOutputs, nullptr, false},
};
#endif

}  // namespace

std::span<const SoundBackend> SoundBackends() {
#if SONAVEL_WITH_LINUX_SOUND || SONAVEL_WITH_WINMM
  return kBackends;
#else
  return {};  // a build without sound
#endif
}

const SoundBackend* FindSoundBackend(std::string_view name) {
  for (const SoundBackend& backend : SoundBackends())
    if (!backend.name.empty() && backend.name == name) return &backend;
  return nullptr;
}

const SoundBackend* FallbackBackend() {
  for (const SoundBackend& backend : SoundBackends())
    if (backend.fallback) return &backend;
  return nullptr;
}

std::string SoundBackendNames() {
  std::string names;
  for (const SoundBackend& backend : SoundBackends()) {
    if (backend.name.empty()) continue;
    if (!names.empty()) names += " or ";
    names += backend.name;
  }
  return names;
}

}  // namespace sonavel
