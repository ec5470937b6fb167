#include "audio/wave_output.h"

#include <memory>
#include <optional>
#include <utility>

#include "audio/backends.h"
#include "signal/error.h"

namespace sonavel {

namespace {

// The module's state: the latest device list and the one stream playing.
struct Output {
  // The table's first backend, and the one that stands in while its server
  // does not run.
  std::unique_ptr<OutputBackend> server = SoundBackends().front().output(Buffering::kQuickStop);
  std::unique_ptr<OutputBackend> fallback = FallbackBackend()->output(Buffering::kQuickStop);
  bool alsaWithoutServer = false;
  bool onAlsa = false;  // the list is the fallback's
  bool listed = false;
  std::vector<OutputDevice> devices;  // device numbers index this
  std::unique_ptr<OutputStream> stream;
  bool done = true;  // while there is no stream
};

Output& State() {
  static auto* const output = new Output();
  return *output;
}

// The server's outputs as last heard, or ALSA's when no server runs and
// ALSA may stand in: when it has an output that can play. Else there is no
// output, and the server's absence is what is told.
void TakeList(std::vector<OutputDevice> serverDevices, bool noServer) {
  Output& output = State();
  output.listed = true;
  // (An output of ALSA's that plays now is one, though it may not open twice.)
  output.onAlsa = output.alsaWithoutServer && noServer &&
                  ((output.onAlsa && output.stream) || output.fallback->CanPlay());
  output.devices = output.onAlsa ? output.fallback->ListOutputs() : std::move(serverDevices);
}

// The output name of device `deviceNumber` (-1: the default output): from
// the server's latest list while the server's devices are listed.
std::string NameOf(int deviceNumber) {
  Output& output = State();
  if (deviceNumber == -1) return {};
  if (output.onAlsa) {
    if (deviceNumber >= 0 && static_cast<std::size_t>(deviceNumber) < output.devices.size())
      return output.devices[static_cast<std::size_t>(deviceNumber)].name;
  } else if (const std::optional<std::string> name =
                 output.server->ListedName(static_cast<std::uint32_t>(deviceNumber))) {
    return *name;
  } else {
    // Without a server that is what is told, whatever the number.
    const std::string unavailable = output.server->Unavailable();
    if (!unavailable.empty()) throw Error(unavailable);
  }
  throw Error("No sound output: there is no output number " + std::to_string(deviceNumber + 1));
}

// The backend the list is of, opening streams that keep `buffering`.
std::unique_ptr<OutputBackend> Playing(Buffering buffering) {
  return (State().onAlsa ? *FallbackBackend() : SoundBackends().front()).output(buffering);
}

}  // namespace

void UseAlsaWithoutServer() {
  State().alsaWithoutServer = true;
}

bool DevicesAreAlsas() {
  return State().onAlsa;
}

std::vector<std::string> ListDevices() {
  std::vector<OutputDevice> serverDevices = State().server->ListOutputs();
  TakeList(std::move(serverDevices), State().server->ListedReach() == ServerReach::kAbsent);
  std::vector<std::string> names;
  for (const OutputDevice& device : State().devices) names.push_back(device.description);
  return names;
}

std::string DeviceListFailure() {
  const ServerReach reach = State().server->ListedReach();
  if (reach == ServerReach::kAnswers || State().onAlsa) return {};
  return reach == ServerReach::kSilent ? "No sound output: the sound server does not answer"
                                       : "No sound output: the sound server is not running";
}

void SetServerPatience(std::chrono::milliseconds patience) {
  State().server->SetPatience(patience);
}

std::vector<OutputDevice> ListKnownDevices() {
  std::vector<OutputDevice> known = State().server->KnownOutputs();
  // An empty list may be a server gone: ALSA's outputs then, when allowed.
  const bool noServer = known.empty() && State().alsaWithoutServer &&
                        State().server->ReachNow() == ServerReach::kAbsent;
  TakeList(std::move(known), noServer);
  return State().devices;
}

std::string ResamplingNote(int outputRate, int signalRate) {
  if (outputRate == 0 || outputRate == signalRate) return {};
  return "the output runs at " + std::to_string(outputRate) + " Hz; the signal is resampled";
}

std::uint64_t DeviceChanges() {
  return State().server->Changes();
}

OutputStream& OpenDevice(int deviceNumber, const SignalFormat& format, Buffering buffering) {
  Output& output = State();
  output.stream.reset();
  output.done = true;
  // A device number needs a list to be a number of.
  if (!output.listed && (deviceNumber != -1 || output.alsaWithoutServer)) {
    if (output.alsaWithoutServer ||
        !output.server->ListedName(static_cast<std::uint32_t>(deviceNumber)))
      ListDevices();
  }
  const std::string name = NameOf(deviceNumber);
  output.stream = Playing(buffering)->Open(name, format);
  return *output.stream;
}

void PlayBuffer(int deviceNumber, const SignalBuffer& buffer, bool loop, Buffering buffering) {
  Output& output = State();
  output.stream.reset();
  // Nothing to play is nothing to fail: done at once, no device opened.
  output.done = true;
  if (buffer.Empty()) return;
  OpenDevice(deviceNumber, buffer.Format(), buffering).Write({buffer.Data(), buffer.Size()}, loop);
}

int PlayingRate() {
  const Output& output = State();
  return output.stream ? output.stream->OutputRate() : 0;
}

bool IsDone() {
  const Output& output = State();
  return output.stream ? output.stream->Done() : output.done;
}

std::string OutputFailure() {
  const Output& output = State();
  return output.stream ? output.stream->Failure() : std::string();
}

void StopDevice() {
  State().stream.reset();
}

void WaitForQuiet() {
  State().server->WaitForQuiet();
}

}  // namespace sonavel
