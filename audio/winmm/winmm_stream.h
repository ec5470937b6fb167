#pragma once

// One stream on a waveform-audio device. The buffer is handed to the device
// whole, in one header: once, or looped by the header's loop flags until
// stopped, so that every pass follows the one before with nothing between.
//
// The buffer is played from a copy of the stream's own. A stop learns from
// the device's position the frame it is sounding, and rewrites the copy
// ahead of what the device has taken (kStopLead on): the fade there (4 ms
// along half a cosine, fade_out.h), silence everywhere after it. The sound
// goes on from where it was, fades and falls silent, and the device is reset
// once the fade has played: a stop is heard in full within about 65 ms
// (Wine's mixer takes 20 to 30 ms ahead; kStopLead is twice that). A single
// play that would end within that plays out. A loop too short to hold the
// lead, or a buffer too large to copy, is reset at once and the fade written
// as a last buffer.
//
// The device's position counts frames handed to the system's mixer, ahead of
// what has sounded: a buffer played once, and the fade written after a reset,
// are followed by kDrainTime of silence, and the device is closed only once
// its position is past that silence, so that closing cuts nothing that was
// to sound. Nothing here blocks but the destructor, which waits for that.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/output_backend.h"

namespace sonavel {

class WinmmStream final : public OutputStream {
 public:
  // How far ahead of its position the device may have taken frames: a
  // rewrite nearer than that would be heard as a jump into the fade.
  static constexpr auto kStopLead = std::chrono::milliseconds(60);
  // A buffer played once is copied up to this size (a loop always): a
  // larger one is stopped by a reset and the fade written after it, which
  // may be heard as a step.
  static constexpr std::size_t kOwnCopyAtMost = std::size_t{64} << 20;
  // The silence after the last sound, longer than frames the position has
  // passed may take to sound.
  static constexpr auto kDrainTime = std::chrono::milliseconds(100);

  // Opens device `device` (a device number, or the wave mapper's) for
  // `format`: WAVEFORMATEX for 16-bit mono at 44100 Hz, WAVE_FORMAT_EXTENSIBLE
  // for two channels, the other encodings and rates. `name` is what messages
  // call the device. Throws Error("No sound output: ...") when it refuses.
  WinmmStream(unsigned device, const std::string& name, const SignalFormat& format);
  ~WinmmStream() override;
  WinmmStream(const WinmmStream&) = delete;
  WinmmStream& operator=(const WinmmStream&) = delete;

  void Write(std::span<const std::uint8_t> bytes, bool loop) override;
  // Block by block, a signal larger than the copy a stop fades in place
  // (kOwnCopyAtMost), which is stopped by a reset as such a buffer is: each
  // block in a header of its own, played in order; a block counts as taken
  // once the device's position has passed it by more than a fade, which a
  // stop takes from where the position is.
  bool StreamsBlocks(std::uint64_t bytes) const override { return bytes > kOwnCopyAtMost; }
  void Queue(std::span<const std::uint8_t> bytes, bool last) override;
  std::size_t BlocksTaken() const override;
  void Stop() override;
  bool Done() const override;
  // The device takes the format as it is.
  int OutputRate() const override { return format_.sampleRate; }
  std::string Failure() const override { return failure_; }

 private:
  struct Device;
  // Frames the device has played since it was opened or reset.
  std::uint64_t PlayedFrames() const;
  // Writes `bytes` in a prepared header; false, with the failure told, when
  // the device refuses.
  bool QueueHeader(void* header, std::uint8_t* bytes, std::size_t size, bool loop);
  // The frames from `from` (counted over every block) on, at most `count`,
  // as far as the blocks hold them.
  std::vector<std::uint8_t> BlockFrames(std::uint64_t from, std::size_t count) const;
  void FadeAfterReset(std::uint64_t played);
  // Queues the silence after a last buffer; the device is quiet once its
  // position reaches `quietAt_`.
  void QueueTail(std::uint64_t lastFrame);

  SignalFormat format_;
  std::unique_ptr<Device> device_;
  std::size_t frameBytes_;
  std::span<const std::uint8_t> bytes_;  // the signal as the caller holds it
  std::vector<std::uint8_t> own_;        // the stream's copy, faded on a stop
  std::size_t frames_ = 0;
  bool loop_ = false;
  bool written_ = false;
  bool stopped_ = false;
  // After a stop: the position (frames since the start) at which the fade
  // has been handed over.
  std::uint64_t fadeEnd_ = 0;
  std::vector<std::uint8_t> fade_;  // the last buffer after a reset
  std::vector<std::uint8_t> tail_;  // silence after the last buffer
  std::uint64_t quietAt_ = 0;
  std::string failure_;

  // Block by block: the blocks, each with its first frame counted over them
  // all, and whether the last one came.
  struct Block {
    std::span<const std::uint8_t> bytes;
    std::uint64_t first;
  };
  bool blocks_ = false;
  std::deque<Block> queued_;
  bool lastQueued_ = false;
  mutable std::size_t taken_ = 0;
};

}  // namespace sonavel
