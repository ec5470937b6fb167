#pragma once

// One stream on an ALSA device, fed by a writer thread of its own from the
// caller's buffer, so that no call of the owner's blocks.
//
// Timing (kQuickStop): the device is set up for a ring of about 10 ms in
// periods of about 2.5 ms (as near as the device allows). A stop takes back from the ring what
// the device lets go of (all but the last 1.5 ms on hardware and on the
// plugins that can rewind) and writes the fade in its place, so the fade is
// heard within about 6 ms; where nothing can be taken back, it follows what
// the ring holds, within about 14 ms. A buffer that plays once ends by
// itself: the thread waits for the ring to play out, then drains it.
//
// A device that stops answering (unplugged, say) ends the stream with
// Failure() saying why. An underrun (the machine too busy to keep the ring
// fed) is recovered from and the sound carries on, with a gap.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio/output_backend.h"

struct _snd_pcm;

namespace sonavel {

class AlsaStream final : public OutputStream {
 public:
  // Opens `device` (an ALSA name) and sets it up for `format`, exactly as
  // given: its rate, its channels interleaved, and its samples as they are
  // (S16_LE, S24_3LE, S32_LE or FLOAT_LE). Throws Error when the device
  // cannot be opened or refuses the format, naming what it offers.
  // `buffering` sets the ring: kQuickStop about 10 ms in periods of about
  // 2.5 ms, so that a stop is heard at once (see below); kSteady about 200 ms
  // in periods of about 10 ms, so that a device that buffers on its own leaves
  // no gaps either.
  AlsaStream(const std::string& device, const SignalFormat& format,
             Buffering buffering = Buffering::kQuickStop);
  ~AlsaStream() override;
  AlsaStream(const AlsaStream&) = delete;
  AlsaStream& operator=(const AlsaStream&) = delete;

  void Write(std::span<const std::uint8_t> bytes, bool loop) override;
  // Block by block: a block counts as taken once the frames after it fill
  // the ring, so that a stop's fade, which takes back what the ring holds,
  // never needs it again.
  bool StreamsBlocks(std::uint64_t) const override { return true; }
  void Queue(std::span<const std::uint8_t> bytes, bool last) override;
  std::size_t BlocksTaken() const override { return taken_.load(); }
  void Stop() override;
  bool Done() const override { return done_.load(); }
  // The device took the format's rate exactly.
  int OutputRate() const override { return format_.sampleRate; }
  std::string Failure() const override;

 private:
  // What the writer thread does, in order; each part runs on that thread
  // only, and only it touches the device once the thread runs.
  enum class Fed { kAll, kStopAsked, kFailed };
  void Run();
  Fed Feed();
  Fed FeedBlocks();
  // The frames from `from` (counted over every block) on, at most `count`,
  // as far as they are queued.
  std::vector<std::uint8_t> QueuedFrames(std::uint64_t from, std::size_t count);
  void AwaitPlayOut();
  void FadeOut();
  void Finish();

  // Waits until the device may take more (or, with `orStop`, a stop is
  // asked); false when the device failed.
  bool AwaitRoom(bool orStop);
  // Writes all of `bytes` (whole frames), waiting for room; false when the
  // device failed.
  bool WriteAll(std::span<const std::uint8_t> bytes);
  // Deals with an error ALSA reported: true when playing can go on.
  bool Recover(long error);
  void Fail(long error);

  std::string device_;
  SignalFormat format_;
  _snd_pcm* pcm_ = nullptr;
  unsigned long bufferFrames_ = 0;
  unsigned long marginFrames_ = 0;  // left in the ring when taking back
  int wake_ = -1;                   // eventfd: Stop wakes the writer thread

  std::span<const std::uint8_t> bytes_;
  std::size_t frames_ = 0;  // whole frames in bytes_
  bool loop_ = false;
  std::size_t position_ = 0;  // the next frame of bytes_ to hand to the device
  std::uint64_t handed_ = 0;  // frames handed to the device in all

  // Block by block: the blocks queued, each with its first frame counted
  // over them all (guarded by mutex_), and how many the writer let go.
  struct Block {
    std::span<const std::uint8_t> bytes;
    std::uint64_t first;
    std::uint64_t frames;
  };
  bool blocks_ = false;
  std::deque<Block> queued_;
  std::uint64_t queuedFrames_ = 0;
  bool lastQueued_ = false;
  std::atomic<std::size_t> taken_{0};

  std::thread writer_;
  std::atomic<bool> stopAsked_{false};
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::string failure_;  // guarded by mutex_
};

}  // namespace sonavel
