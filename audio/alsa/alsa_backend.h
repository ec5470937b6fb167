#pragma once

// Sound straight through ALSA (alsa-lib), with no sound server between the
// samples and the device: for test rigs without one, and for checking a DAC.
//
// Outputs are ALSA's device names, as its configuration lists them:
// `default` first, then such as `hw:CARD=PCH,DEV=0` and
// `plughw:CARD=PCH,DEV=0`, each with the card's description.
//
// Formats: a stream asks the device for exactly the buffer's format (its
// encoding, channels and rate). A `hw:` device is the hardware itself: it takes
// that format or the open fails with a message naming the formats, channels
// and rates it offers; nothing converts or resamples. Devices that are
// plugins convert as ALSA's configuration says: `plughw:` and `plug:` change
// the format, channels and rate to what the hardware takes (resampling when
// the rates differ), and `default` goes wherever the system's configuration
// sends it (often a sound server, which may resample too).

#include <memory>
#include <string>
#include <vector>

#include "audio/alsa/alsa_stream.h"
#include "audio/input_backend.h"
#include "audio/output_backend.h"

namespace sonavel {

class AlsaBackend final : public OutputBackend {
 public:
  // Streams opened here keep `buffering` (audio/alsa/alsa_stream.h).
  explicit AlsaBackend(Buffering buffering = Buffering::kQuickStop) : buffering_(buffering) {}

  // ALSA's output devices: `default` first, then the others in the order
  // ALSA's configuration gives them. Reads the configuration afresh.
  std::vector<OutputInfo> ListOutputs() override;

  // An empty name is `default`.
  std::unique_ptr<OutputStream> Open(const std::string& name, const SignalFormat& format) override;

 private:
  Buffering buffering_;
};

// The devices as ALSA's name hints give them, outputs only, in their order;
// `default` first even when the hints leave it out. A hint's description
// spreads over lines; here they are joined with ", ".
std::vector<OutputInfo> AlsaOutputs();

// The same for capture devices: `default` ("Default ALSA input") first, then
// the devices the hints give for input or for both ways.
std::vector<InputInfo> AlsaInputs();

}  // namespace sonavel
