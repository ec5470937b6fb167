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
#include "cli/progress.h"
#include "os/stop_signals.h"
#include "synthesis/error.h"

namespace sonavel::cli {
namespace {

// How often the end of the output and a stop request are looked for: well
// inside the promise to end within 50 ms of the last sample.
constexpr auto kPollEvery = std::chrono::milliseconds(5);

// A sound server that is slow to answer, busy or stalled for a moment, is
// waited for as long as a user would wait at a terminal.
constexpr auto kServerPatience = std::chrono::seconds(5);

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
  stopSignal.store(signal);
}

// From here on Ctrl+C and a request to end ask for a stop instead of ending
// the process.
void CatchStopSignals() {
  os::CatchStopSignals(OnStopSignal);
}

// Whole numbers of a decimal text that may be a device number.
bool IsDigits(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Waits, showing progress, until `done` holds (true) or a stop signal came
// (false).
bool AwaitEnd(const std::function<bool()>& done, const SignalBuffer& buffer, bool loop) {
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t seconds =
      static_cast<std::int64_t>(buffer.Size()) / buffer.Format().BytesPerSecond();
  bool playedOut = false;
  Progress progress([&] {
    const auto played =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    return loop ? std::string("sonavel-cli: playing in a loop; Ctrl+C stops")
                : "sonavel-cli: playing " + std::to_string(played < seconds ? played : seconds) +
                      " of " + std::to_string(seconds) + " s";
  });
  while (stopSignal.load() == 0 && !(playedOut = done())) std::this_thread::sleep_for(kPollEvery);
  return playedOut;
}

}  // namespace

void WaitForTheServer() {
  SetServerPatience(kServerPatience);
}

bool NoSoundServer() {
  UseAlsaWithoutServer();
  ListDevices();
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
  throw UsageError("--device: '" + *device + "' is not a device from --list-devices");
}

int Play(const SignalBuffer& buffer, int deviceNumber, bool loop) {
  CatchStopSignals();
  PlayBuffer(deviceNumber, buffer, loop);
  // The rate was told before the first sample went; the sound follows the
  // sink's few milliseconds later.
  const std::string note = ResamplingNote(PlayingRate(), buffer.Format().sampleRate);
  if (!note.empty()) std::fprintf(stderr, "sonavel-cli: note: %s\n", note.c_str());
  const bool playedOut = AwaitEnd(IsDone, buffer, loop);
  // A device that failed while playing is done too; it tells why.
  const std::string failure = OutputFailure();
  StopDevice();
  // The process ends next, which would cut the fade short.
  WaitForQuiet();
  if (!failure.empty()) throw Error(failure);
  return loop || playedOut ? 0 : stopSignal.load();
}

int Play(const SignalBuffer& buffer, OutputStream& stream, bool loop) {
  CatchStopSignals();
  stream.Write({buffer.Data(), buffer.Size()}, loop);
  const bool playedOut = AwaitEnd([&] { return stream.Done(); }, buffer, loop);
  stream.Stop();
  const std::string failure = stream.Failure();
  if (!failure.empty()) throw Error(failure);
  return loop || playedOut ? 0 : stopSignal.load();
}

}  // namespace sonavel::cli
