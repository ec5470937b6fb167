#include "audio/alsa/alsa_backend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>

#include "audio/alsa/alsa_messages.h"
#include "audio/alsa/alsa_stream.h"

namespace sonavel {
namespace {

constexpr const char* kDefaultName = "default";
constexpr const char* kDefaultDescription = "Default ALSA output";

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

}  // namespace

std::vector<OutputInfo> AlsaOutputs() {
  SilenceAlsaMessages();
  std::vector<OutputInfo> outputs;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) == 0) {
    for (void** hint = hints; *hint; ++hint) {
      const std::string direction = Hint(*hint, "IOID");
      std::string name = Hint(*hint, "NAME");
      // No direction: both ways.
      if (name.empty() || (!direction.empty() && direction != "Output")) continue;
      outputs.push_back({std::move(name), OneLine(Hint(*hint, "DESC"))});
    }
    snd_device_name_free_hint(hints);
  }
  const auto isDefault = [](const OutputInfo& output) { return output.name == kDefaultName; };
  const auto found = std::find_if(outputs.begin(), outputs.end(), isDefault);
  if (found == outputs.end())
    outputs.insert(outputs.begin(), {kDefaultName, kDefaultDescription});
  else
    std::rotate(outputs.begin(), found, found + 1);
  return outputs;
}

std::vector<OutputInfo> AlsaBackend::ListOutputs() {
  return AlsaOutputs();
}

std::unique_ptr<OutputStream> AlsaBackend::Open(const std::string& name,
                                                const SignalFormat& format) {
  return std::make_unique<AlsaStream>(name.empty() ? kDefaultName : name, format);
}

}  // namespace sonavel
