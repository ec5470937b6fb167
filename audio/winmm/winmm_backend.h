#pragma once

// Windows' waveform-audio output: its devices by the names the system gives
// them, the wave mapper (the system's default output) when none is named.

#include <memory>
#include <string>
#include <vector>

#include "audio/output_backend.h"

namespace sonavel {

class WinmmBackend final : public OutputBackend {
 public:
  // The devices in the system's order (device 0 first), each by its name,
  // which is also its description.
  std::vector<OutputInfo> ListOutputs() override;
  // `name` empty: the wave mapper; otherwise the first device of that name.
  // Throws Error("No sound output: there is no output device <name>") for a
  // name that is not listed, and the errors of WinmmStream.
  std::unique_ptr<OutputStream> Open(const std::string& name, const SignalFormat& format) override;
};

}  // namespace sonavel
