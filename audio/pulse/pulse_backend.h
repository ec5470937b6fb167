#pragma once

// Sound through the desktop's sound server: outputs are the server's sinks,
// named by the server's own names, the default sink first. A stream is one
// device of the wave-out layer (audio/pulse/wave_out.h) playing one buffer:
// it stops with the fade past the sample the server is about to play, and is
// gone once that has sounded (WaitForQuiet there waits for it).
//
// Calls give up on a server that does not answer as PulseSetPatience says.

#include <memory>
#include <string>
#include <vector>

#include "audio/output_backend.h"

namespace sonavel {

class PulseBackend final : public OutputBackend {
 public:
  // Streams opened here keep `buffering` at the sink.
  explicit PulseBackend(Buffering buffering = Buffering::kQuickStop) : buffering_(buffering) {}

  // The server's sinks as it lists them now; empty without a server.
  std::vector<OutputInfo> ListOutputs() override;

  // An empty name is the server's default sink, followed when it changes;
  // a named sink plays there only. Throws Error: "No sound output: the sound
  // server is not running" (or "does not answer"), "The sound output
  // '<description>' is no longer available", "No sound output: the sound
  // server refused the stream (<the server's reason>)", ...
  std::unique_ptr<OutputStream> Open(const std::string& name, const SignalFormat& format) override;

  ServerReach ListedReach() override;
  ServerReach ReachNow() override;
  std::string Unavailable() override;
  // The server's sinks as last heard, with their rates.
  std::vector<OutputInfo> KnownOutputs() override;
  std::optional<std::string> ListedName(std::uint32_t number) override;
  std::uint64_t Changes() override;
  void SetPatience(std::chrono::milliseconds patience) override;
  void WaitForQuiet() override;

 private:
  Buffering buffering_;
};

}  // namespace sonavel
