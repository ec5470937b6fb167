#include "cli/play.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/wave_output.h"
#include "cli/command_line.h"
#include "cli/stream_play.h"
#include "signal/error.h"

namespace sonavel::cli {
namespace {

// A sound server that is slow to answer, busy or stalled for a moment, is
// waited for as long as a user would wait at a terminal.
constexpr auto kServerPatience = std::chrono::seconds(5);

// Whole numbers of a decimal text that may be a device number.
bool IsDigits(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

void WaitForTheServer() {
  SetServerPatience(kServerPatience);
}

bool NoSoundServer() {
  UseAlsaWithoutServer();
  ListDevices();
  // A server that did not answer the listing has had the start's whole wait.
  const std::string failure = DeviceListFailure();
  if (!failure.empty()) throw Error(failure);
  return DevicesAreAlsas();
}

std::vector<std::string> OutputDeviceNames() {
  std::vector<std::string> names = ListDevices();
  if (names.empty()) {
    const std::string failure = DeviceListFailure();
    throw Error(failure.empty() ? "No sound output: no output devices found" : failure);
  }
  return names;
}

int DeviceNumberOf(const std::optional<std::string>& device) {
  if (!device) return -1;
  const std::vector<std::string> names = OutputDeviceNames();
  if (IsDigits(*device)) {
    const int number = std::stoi(*device);
    if (number < static_cast<int>(names.size())) return number;
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == *device) return static_cast<int>(i);
  // The server's own name of the device, as its tools show it, in the same
  // list.
  const std::vector<OutputDevice> known = ListKnownDevices();
  for (std::size_t i = 0; i < known.size() && i < names.size(); ++i)
    if (known[i].name == *device && known[i].description == names[i]) return static_cast<int>(i);
  throw UsageError("--device: '" + *device + "' is not a device from --list-devices");
}

int PlayOnDevice(const SignalDefinition& signal, const SignalFormat& format, int deviceNumber,
                 bool loop, const std::function<SignalBuffer()>& whole, const PlayTick& tick) {
  CatchStopSignals();
  // Outlives the stream, which StopDevice lets go.
  PlayedSamples held;
  OutputStream& stream = OpenDevice(deviceNumber, format);
  int stop = 0;
  try {
    stop = PlaySignal(signal, format, stream, loop, whole, held, tick, [&] {
      const std::string note = ResamplingNote(stream.OutputRate(), format.sampleRate);
      if (!note.empty()) std::fprintf(stderr, "sonavel-cli: note: %s\n", note.c_str());
    });
  } catch (const Error&) {
    StopDevice();
    WaitForQuiet();
    throw;
  }
  StopDevice();
  // The process ends next, which would cut the fade short.
  WaitForQuiet();
  return stop;
}

int Play(const SignalBuffer& buffer, int deviceNumber, bool loop, const PlayTick& tick) {
  CatchStopSignals();
  PlayBuffer(deviceNumber, buffer, loop);
  // The rate was told before the first sample went; the sound follows the
  // sink's few milliseconds later.
  const std::string note = ResamplingNote(PlayingRate(), buffer.Format().sampleRate);
  if (!note.empty()) std::fprintf(stderr, "sonavel-cli: note: %s\n", note.c_str());
  const bool playedOut = AwaitEnd(IsDone, buffer, loop, tick);
  // A device that failed while playing is done too; it tells why.
  const std::string failure = OutputFailure();
  StopDevice();
  // The process ends next, which would cut the fade short.
  WaitForQuiet();
  if (!failure.empty()) throw Error(failure);
  return loop || playedOut ? 0 : StopRequest();
}

}  // namespace sonavel::cli
