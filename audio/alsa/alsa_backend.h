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

bool AlsaHasAnOutput();

class AlsaBackend final : public OutputBackend {
 public:
  // Streams opened here keep `buffering` (audio/alsa/alsa_stream.h).
  explicit AlsaBackend(Buffering buffering = Buffering::kQuickStop) : buffering_(buffering) {}

  // AlsaOutputs(). Reads the configuration afresh.
  std::vector<OutputInfo> ListOutputs() override;

  // An empty name is `default`.
  std::unique_ptr<OutputStream> Open(const std::string& name, const SignalFormat& format) override;

  // AlsaHasAnOutput().
  bool CanPlay() override { return AlsaHasAnOutput(); }

 private:
  Buffering buffering_;
};

// The real outputs as ALSA's name hints give them, in their order: `default`
// first (even when the hints leave it out), then the devices of each sound
// card (names with "CARD=": `hw:CARD=PCH,DEV=0`, `front:CARD=PCH,DEV=0`...).
// The plugins the configuration offers beside them (rate converters, other
// sound servers, up- and down-mixers, `null`...) are no outputs and are left
// out. A hint's description spreads over lines; here they are joined with
// ", ". A device without one is known by its name, `default` as "Default
// ALSA output".
std::vector<OutputInfo> AlsaOutputs();

// Which of ALSA's name hints AlsaOutputs keeps, by their names.
bool IsRealOutput(const std::string& name);

// Whether ALSA has an output that can play: a sound card's device among
// AlsaOutputs(), or a `default` that opens (a configuration of the user's
// own may make one of a plugin).
bool AlsaHasAnOutput();

// The same for capture devices: `default` ("Default ALSA input") first, then
// the devices the hints give for input or for both ways.
std::vector<InputInfo> AlsaInputs();

}  // namespace sonavel
