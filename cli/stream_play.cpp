#include "cli/stream_play.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "cli/progress.h"
#include "os/stop_signals.h"
#include "signal/error.h"
#include "signal/generate_signal.h"
#include "texts/tone_texts.h"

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

namespace {

// The signal block after block on `stream`, kPlayBlocksHeld at most ahead.
// True when it played out, false when a stop was asked.
bool PlayInBlocks(const SignalDefinition& signal, const SignalFormat& format, OutputStream& stream,
                  std::vector<SignalBuffer>& held, const PlayTick& tick,
                  const std::function<void()>& started) {
  const std::int64_t total = FrameCountOf(signal);
  const std::int64_t blocks = (total + kFramesPerPlayBlock - 1) / kFramesPerPlayBlock;
  held.assign(kPlayBlocksHeld, SignalBuffer(format));
  std::int64_t queued = 0;
  auto start = std::chrono::steady_clock::now();
  const std::int64_t seconds = total / format.sampleRate;
  Progress progress([&] {
    const auto played =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    return "sonavel-cli: playing " + std::to_string(played < seconds ? played : seconds) + " of " +
           std::to_string(seconds) + " s";
  });
  for (;;) {
    while (queued < blocks && queued - static_cast<std::int64_t>(stream.BlocksTaken()) <
                                  static_cast<std::int64_t>(kPlayBlocksHeld)) {
      SignalBuffer& block = held[static_cast<std::size_t>(queued % kPlayBlocksHeld)];
      block.Truncate(0);
      GenerateSamples(signal, 1 + queued * kFramesPerPlayBlock, kFramesPerPlayBlock, block);
      stream.Queue({block.Data(), block.Size()}, queued + 1 == blocks);
      if (queued++ == 0) {
        start = std::chrono::steady_clock::now();
        if (started) started();
      }
    }
    if (tick) tick(std::chrono::steady_clock::now() - start);
    if (stopSignal.load() != 0) return false;
    // A failed output takes no more blocks: the failure is told at once.
    if (stream.Done() || !stream.Failure().empty()) return true;
    std::this_thread::sleep_for(kPollEvery);
  }
}

}  // namespace

int PlaySignal(const SignalDefinition& signal, const SignalFormat& format, OutputStream& stream,
               bool loop, const std::function<SignalBuffer()>& whole, PlayedSamples& held,
               const PlayTick& tick, const std::function<void()>& started) {
  const auto bytes = static_cast<std::uint64_t>(FrameCountOf(signal)) * format.BytesPerFrame();
  if (loop || !stream.StreamsBlocks(bytes) || bytes == 0 || !MakesSamples(signal)) {
    if (FrameCountOf(signal) >
        static_cast<std::int64_t>(SignalBuffer::kMaxSize) / format.BytesPerFrame())
      throw Error("Cannot play " + DescribeFormat(format) + " samples for longer than " +
                  std::to_string(MaxDurationSeconds(format)) + " s on this output");
    held.whole = whole();
    const SignalBuffer& buffer = held.whole;
    CatchStopSignals();
    stream.Write({buffer.Data(), buffer.Size()}, loop);
    if (started) started();
    const bool playedOut = AwaitEnd([&] { return stream.Done(); }, buffer, loop, tick);
    stream.Stop();
    const std::string failure = stream.Failure();
    if (!failure.empty()) throw Error(failure);
    return loop || playedOut ? 0 : stopSignal.load();
  }
  CatchStopSignals();
  bool playedOut = false;
  try {
    playedOut = PlayInBlocks(signal, format, stream, held.blocks, tick, started);
  } catch (const Error&) {
    stream.Stop();
    throw;
  }
  stream.Stop();
  const std::string failure = stream.Failure();
  if (!failure.empty()) throw Error(failure);
  return playedOut ? 0 : stopSignal.load();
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
