#include "audio/alsa/alsa_backend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>

#include "audio/alsa/alsa_messages.h"
#include "audio/alsa/alsa_stream.h"

namespace sonavel {
namespace {

constexpr const char* kDefaultName = "default";
constexpr const char* kDefaultOutput = "Default ALSA output";
constexpr const char* kDefaultInput = "Default ALSA input";

// A hint's value, given up by ALSA to the caller.
std::string Hint(const void* hint, const char* id) {
  char* value = snd_device_name_get_hint(hint, id);
  if (!value) return {};
  std::string text = value;
  std::free(value);
  return text;
}

std::string OneLine(std::string text) {
  std::string line;
  for (const char c : text) {
    if (c == '\n')
      line += ", ";
    else
      line += c;
  }
  return line;
}

// The devices the name hints give for `wanted` ("Output" or "Input"; a hint
// with no direction goes both ways) that `keep` keeps, in their order, with
// `defaultDevice` first (added when the hints leave it out, and its
// description when they give none).
std::vector<InputInfo> Hinted(const std::string& wanted, const InputInfo& defaultDevice,
                              bool (*keep)(const std::string& name)) {
  SilenceAlsaMessages();
  std::vector<InputInfo> devices;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) == 0) {
    for (void** hint = hints; *hint; ++hint) {
      const std::string direction = Hint(*hint, "IOID");
      std::string name = Hint(*hint, "NAME");
      if (name.empty() || (!direction.empty() && direction != wanted) || !keep(name)) continue;
      std::string description = OneLine(Hint(*hint, "DESC"));
      if (description.empty())
        description = name == defaultDevice.name ? defaultDevice.description : name;
      devices.push_back({std::move(name), std::move(description)});
    }
    snd_device_name_free_hint(hints);
  }
  const auto isDefault = [&](const InputInfo& d) { return d.name == defaultDevice.name; };
  const auto found = std::find_if(devices.begin(), devices.end(), isDefault);
  if (found == devices.end())
    devices.insert(devices.begin(), defaultDevice);
  else
    std::rotate(devices.begin(), found, found + 1);
  return devices;
}

}  // namespace

bool IsRealOutput(const std::string& name) {
  return name == kDefaultName || name.find("CARD=") != std::string::npos;
}

std::vector<OutputInfo> AlsaOutputs() {
  std::vector<OutputInfo> outputs;
  for (InputInfo& device : Hinted("Output", {kDefaultName, kDefaultOutput}, IsRealOutput))
    outputs.push_back({std::move(device.name), std::move(device.description)});
  return outputs;
}

bool AlsaHasAnOutput() {
  // A card's device is listed after `default`.
  if (AlsaOutputs().size() > 1) return true;
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, kDefaultName, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  snd_pcm_close(pcm);
  return true;
}

std::vector<InputInfo> AlsaInputs() {
  return Hinted("Input", {kDefaultName, kDefaultInput}, [](const std::string&) { return true; });
}

std::vector<OutputInfo> AlsaBackend::ListOutputs() {
  return AlsaOutputs();
}

std::unique_ptr<OutputStream> AlsaBackend::Open(const std::string& name,
                                                const SignalFormat& format) {
  return std::make_unique<AlsaStream>(name.empty() ? kDefaultName : name, format, buffering_);
}

}  // namespace sonavel
