#include "audio/wave_output.h"

#include <memory>
#include <utility>

#include "audio/alsa/alsa_backend.h"
#include "audio/pulse/pulse_backend.h"
#include "audio/pulse/wave_out.h"
#include "signal/error.h"

namespace sonavel {

namespace {

// The module's state: the latest device list and the one stream playing.
struct Output {
  PulseBackend pulse;
  AlsaBackend alsa;
  bool alsaWithoutServer = false;
  bool onAlsa = false;  // the list is ALSA's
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
                  ((output.onAlsa && output.stream) || AlsaHasAnOutput());
  output.devices = output.onAlsa ? output.alsa.ListOutputs() : std::move(serverDevices);
}

// The server's outputs as last heard, with their rates.
std::vector<OutputDevice> Known() {
  std::vector<OutputDevice> devices(waveOutGetKnownDevs());
  for (UINT device = 0; device < devices.size(); ++device) {
    waveOutGetDevNames(device, &devices[device].description, &devices[device].name);
    DWORD rate = 0;
    if (waveOutGetDevRate(device, &rate) == MMSYSERR_NOERROR)
      devices[device].sampleRate = static_cast<int>(rate);
  }
  return devices;
}

// The output name of device `deviceNumber` (-1: the default output): from
// the wave-out layer's latest list while the server's devices are listed.
std::string NameOf(int deviceNumber) {
  const Output& output = State();
  if (deviceNumber == -1) return {};
  std::string name;
  if (output.onAlsa) {
    if (deviceNumber >= 0 && static_cast<std::size_t>(deviceNumber) < output.devices.size())
      return output.devices[static_cast<std::size_t>(deviceNumber)].name;
  } else if (waveOutGetDevNames(static_cast<UINT>(deviceNumber), nullptr, &name) ==
             MMSYSERR_NOERROR) {
    return name;
  } else {
    // Without a server that is what is told, whatever the number.
    const std::string unavailable = PulseBackend::Unavailable();
    if (!unavailable.empty()) throw Error(unavailable);
  }
  throw Error("No sound output: there is no output number " + std::to_string(deviceNumber + 1));
}

}  // namespace

void UseAlsaWithoutServer() {
  State().alsaWithoutServer = true;
}

bool DevicesAreAlsas() {
  return State().onAlsa;
}

std::vector<std::string> ListDevices() {
  std::vector<OutputDevice> serverDevices = State().pulse.ListOutputs();
  TakeList(std::move(serverDevices), waveOutGetListError() == MMSYSERR_NODRIVER);
  std::vector<std::string> names;
  for (const OutputDevice& device : State().devices) names.push_back(device.description);
  return names;
}

std::string DeviceListFailure() {
  const MMRESULT failure = waveOutGetListError();
  if (failure == MMSYSERR_NOERROR || State().onAlsa) return {};
  return failure == MMSYSERR_NOTENABLED ? "No sound output: the sound server does not answer"
                                        : "No sound output: the sound server is not running";
}

void SetServerPatience(std::chrono::milliseconds patience) {
  waveOutSetPatience(static_cast<DWORD>(patience.count()));
}

std::vector<OutputDevice> ListKnownDevices() {
  std::vector<OutputDevice> known = Known();
  // An empty list may be a server gone: ALSA's outputs then, when allowed.
  const bool noServer =
      known.empty() && State().alsaWithoutServer && waveOutGetServerState() == MMSYSERR_NODRIVER;
  TakeList(std::move(known), noServer);
  return State().devices;
}

std::string ResamplingNote(int outputRate, int signalRate) {
  if (outputRate == 0 || outputRate == signalRate) return {};
  return "the output runs at " + std::to_string(outputRate) + " Hz; the signal is resampled";
}

std::uint64_t DeviceChanges() {
  return waveOutGetDevChanges();
}

void PlayBuffer(int deviceNumber, const SignalBuffer& buffer, bool loop, Buffering buffering) {
  Output& output = State();
  output.stream.reset();
  // Nothing to play is nothing to fail: done at once, no device opened.
  output.done = true;
  if (buffer.Empty()) return;
  // A device number needs a list to be a number of.
  if (!output.listed && (deviceNumber != -1 || output.alsaWithoutServer)) {
    std::string name;
    if (output.alsaWithoutServer ||
        waveOutGetDevNames(static_cast<UINT>(deviceNumber), nullptr, &name) != MMSYSERR_NOERROR)
      ListDevices();
  }
  const std::string name = NameOf(deviceNumber);
  output.stream = output.onAlsa ? AlsaBackend(buffering).Open(name, buffer.Format())
                                : PulseBackend(buffering).Open(name, buffer.Format());
  output.stream->Write({buffer.Data(), buffer.Size()}, loop);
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
  waveOutWaitForQuiet();
}

}  // namespace sonavel
