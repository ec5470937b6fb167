#include "cli/stream_play.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "cli/progress.h"
#include "os/stop_signals.h"
#include "signal/error.h"

namespace sonavel::cli {
namespace {

// How often the end of the output and a stop request are looked for: well
// inside the promise to end within 50 ms of the last sample.
constexpr auto kPollEvery = std::chrono::milliseconds(5);

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
  stopSignal.store(signal);
}

}  // namespace

void CatchStopSignals() {
  os::CatchStopSignals(OnStopSignal);
}

int StopRequest() {
  return stopSignal.load();
}

bool AwaitEnd(const std::function<bool()>& done, const SignalBuffer& buffer, bool loop,
              const PlayTick& tick) {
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
  for (;;) {
    if (tick) tick(std::chrono::steady_clock::now() - start);
    if (stopSignal.load() != 0 || (playedOut = done())) break;
    std::this_thread::sleep_for(kPollEvery);
  }
  return playedOut;
}

int Play(const SignalBuffer& buffer, OutputStream& stream, bool loop, const PlayTick& tick) {
  CatchStopSignals();
  stream.Write({buffer.Data(), buffer.Size()}, loop);
  const bool playedOut = AwaitEnd([&] { return stream.Done(); }, buffer, loop, tick);
  stream.Stop();
  const std::string failure = stream.Failure();
  if (!failure.empty()) throw Error(failure);
  return loop || playedOut ? 0 : stopSignal.load();
}

}  // namespace sonavel::cli
