#include "audio/alsa/alsa_stream.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "audio/alsa/alsa_messages.h"
#include "audio/alsa/alsa_pcm.h"
#include "audio/fade_out.h"
#include "signal/error.h"

namespace sonavel {
namespace {

// The ring and period of each Buffering, in microseconds.
constexpr unsigned kQuickStopRing = 10000, kQuickStopPeriod = 2500;
constexpr unsigned kSteadyRing = 200000, kSteadyPeriod = 10000;
// How long the writer thread sleeps at most before looking at the device
// again, should it never say it has room.
constexpr int kLongestWaitMs = 200;

}  // namespace

AlsaStream::AlsaStream(const std::string& device, const SignalFormat& format, Buffering buffering)
    : device_(device), format_(format) {
  SilenceAlsaMessages();
  // Not blocking: a device another program holds fails at once instead of
  // waiting for it to be let go.
  int error = snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (error < 0) {
    pcm_ = nullptr;
    throw Error(CannotOpenMessage(device, error));
  }
  // From here on a throw must not leave the device open.
  std::unique_ptr<snd_pcm_t, int (*)(snd_pcm_t*)> pcm(pcm_, snd_pcm_close);

  const bool quick = buffering == Buffering::kQuickStop;
  const SetUpResult setUp = SetUpExactly(pcm_, format, quick ? kQuickStopRing : kSteadyRing,
                                         quick ? kQuickStopPeriod : kSteadyPeriod);
  if (!setUp.formatTaken) throw Error(FormatRefusedMessage(device, format, OfferOf(pcm_)));
  if (setUp.error < 0) throw Error(CannotOpenMessage(device, setUp.error));
  const snd_pcm_uframes_t bufferFrames = setUp.ring;
  const snd_pcm_uframes_t periodFrames = setUp.period;
  bufferFrames_ = bufferFrames;
  marginFrames_ = (static_cast<unsigned long>(format.sampleRate) * 3 + 1999) / 2000;  // 1.5 ms

  // The device starts once the ring is full (or the buffer is all there),
  // and wakes the writer thread for every period it has room for.
  SwParams sw;
  if ((error = snd_pcm_sw_params_current(pcm_, sw.params)) < 0 ||
      (error = snd_pcm_sw_params_set_start_threshold(pcm_, sw.params, bufferFrames)) < 0 ||
      (error = snd_pcm_sw_params_set_avail_min(pcm_, sw.params, periodFrames)) < 0 ||
      (error = snd_pcm_sw_params(pcm_, sw.params)) < 0)
    throw Error(CannotOpenMessage(device, error));

  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) throw Error(CannotOpenMessage(device, -errno));
  pcm.release();
}

AlsaStream::~AlsaStream() {
  Stop();
  if (writer_.joinable()) writer_.join();
  snd_pcm_close(pcm_);
  close(wake_);
}

void AlsaStream::Write(std::span<const std::uint8_t> bytes, bool loop) {
  if (writer_.joinable() || done_.load()) return;
  const auto frameBytes = static_cast<std::size_t>(format_.BytesPerFrame());
  bytes_ = bytes;
  frames_ = bytes.size() / frameBytes;
  loop_ = loop;
  if (frames_ == 0) {
    done_.store(true);
    return;
  }
  writer_ = std::thread(&AlsaStream::Run, this);
}

void AlsaStream::Queue(std::span<const std::uint8_t> bytes, bool last) {
  if (done_.load() || (writer_.joinable() && !blocks_)) return;
  const auto frameBytes = static_cast<std::size_t>(format_.BytesPerFrame());
  {
    std::lock_guard lock(mutex_);
    if (lastQueued_) return;
    const std::uint64_t frames = bytes.size() / frameBytes;
    queued_.push_back({bytes, queuedFrames_, frames});
    queuedFrames_ += frames;
    lastQueued_ = last;
  }
  if (!writer_.joinable()) {
    blocks_ = true;
    writer_ = std::thread(&AlsaStream::Run, this);
  }
}

void AlsaStream::Stop() {
  if (done_.load() || stopAsked_.exchange(true)) return;
  if (!writer_.joinable()) {
    done_.store(true);
    return;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

std::string AlsaStream::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void AlsaStream::Run() {
  KeepOutsideSignalsAway();

  switch (blocks_ ? FeedBlocks() : Feed()) {
    case Fed::kAll:
      AwaitPlayOut();
      break;
    case Fed::kStopAsked:
      FadeOut();
      break;
    case Fed::kFailed:
      break;
  }
  if (Failure().empty()) Finish();
  done_.store(true);
}

AlsaStream::Fed AlsaStream::Feed() {
  const auto frameBytes = static_cast<std::size_t>(format_.BytesPerFrame());
  while (true) {
    if (stopAsked_.load()) return Fed::kStopAsked;
    if (!loop_ && position_ == frames_) return Fed::kAll;
    const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
    if (room < 0) {
      if (!Recover(room)) return Fed::kFailed;
      continue;
    }
    if (room == 0) {
      if (!AwaitRoom(true)) return Fed::kFailed;
      continue;
    }
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(room), frames_ - position_);
    const snd_pcm_sframes_t written =
        snd_pcm_writei(pcm_, bytes_.data() + position_ * frameBytes, count);
    if (written == -EAGAIN) {
      if (!AwaitRoom(true)) return Fed::kFailed;
      continue;
    }
    if (written < 0) {
      if (!Recover(written)) return Fed::kFailed;
      continue;
    }
    position_ += static_cast<std::size_t>(written);
    handed_ += static_cast<std::uint64_t>(written);
    if (loop_ && position_ == frames_) position_ = 0;
  }
}

AlsaStream::Fed AlsaStream::FeedBlocks() {
  const auto frameBytes = static_cast<std::size_t>(format_.BytesPerFrame());
  while (true) {
    if (stopAsked_.load()) return Fed::kStopAsked;
    std::span<const std::uint8_t> rest;
    {
      std::lock_guard lock(mutex_);
      // Let go of the blocks the ring has moved past.
      std::size_t taken = taken_.load();
      while (taken < queued_.size() &&
             queued_[taken].first + queued_[taken].frames + bufferFrames_ <= handed_)
        ++taken;
      taken_.store(taken);
      if (handed_ == queuedFrames_ && lastQueued_) return Fed::kAll;
      for (const Block& block : queued_) {
        if (handed_ >= block.first && handed_ < block.first + block.frames) {
          rest = block.bytes.subspan((handed_ - block.first) * frameBytes,
                                     (block.first + block.frames - handed_) * frameBytes);
          break;
        }
      }
    }
    if (rest.empty()) {
      // The next block is on its way.
      pollfd wake{wake_, POLLIN, 0};
      poll(&wake, 1, 2);
      continue;
    }
    const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
    if (room < 0) {
      if (!Recover(room)) return Fed::kFailed;
      continue;
    }
    if (room == 0) {
      if (!AwaitRoom(true)) return Fed::kFailed;
      continue;
    }
    const auto count =
        std::min<std::size_t>(static_cast<std::size_t>(room), rest.size() / frameBytes);
    const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, rest.data(), count);
    if (written == -EAGAIN) {
      if (!AwaitRoom(true)) return Fed::kFailed;
      continue;
    }
    if (written < 0) {
      if (!Recover(written)) return Fed::kFailed;
      continue;
    }
    handed_ += static_cast<std::uint64_t>(written);
  }
}

std::vector<std::uint8_t> AlsaStream::QueuedFrames(std::uint64_t from, std::size_t count) {
  const auto frameBytes = static_cast<std::size_t>(format_.BytesPerFrame());
  std::vector<std::uint8_t> frames;
  std::lock_guard lock(mutex_);
  for (const Block& block : queued_) {
    if (frames.size() == count * frameBytes) break;
    const std::uint64_t at = from + frames.size() / frameBytes;
    if (at < block.first || at >= block.first + block.frames) continue;
    const std::size_t take =
        std::min<std::size_t>(count - frames.size() / frameBytes, block.first + block.frames - at);
    const std::uint8_t* start = block.bytes.data() + (at - block.first) * frameBytes;
    frames.insert(frames.end(), start, start + take * frameBytes);
  }
  return frames;
}

void AlsaStream::AwaitPlayOut() {
  // A buffer shorter than the ring has not started the device yet.
  if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
  while (!stopAsked_.load()) {
    const snd_pcm_sframes_t room = snd_pcm_avail(pcm_);
    // An underrun now is the end of the buffer having played.
    if (room == -EPIPE) return;
    if (room < 0) {
      if (!Recover(room)) return;
      continue;
    }
    const auto held = bufferFrames_ - std::min<unsigned long>(bufferFrames_, room);
    // The last moment is left to the drain.
    if (held <= marginFrames_) return;
    pollfd wake{wake_, POLLIN, 0};
    const auto ms = static_cast<int>((held - marginFrames_) * 1000 /
                                     static_cast<unsigned long>(format_.sampleRate));
    poll(&wake, 1, std::clamp(ms, 1, kLongestWaitMs));
  }
  FadeOut();
}

void AlsaStream::FadeOut() {
  const snd_pcm_state_t state = snd_pcm_state(pcm_);
  // After an underrun the device is silent already.
  if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED) return;
  // Takes back what is still to sound, up to the last moment before it.
  const snd_pcm_sframes_t rewindable = snd_pcm_rewindable(pcm_);
  std::size_t back = 0;
  if (handed_ > 0 && rewindable > static_cast<snd_pcm_sframes_t>(marginFrames_)) {
    const snd_pcm_sframes_t taken =
        snd_pcm_rewind(pcm_, static_cast<snd_pcm_uframes_t>(rewindable) - marginFrames_);
    if (taken > 0) back = static_cast<std::size_t>(taken);
  }
  // Nothing handed over, or all of it taken back: nothing has sounded.
  if (handed_ == back) return;
  // The frames that would have followed, from where the device now goes on.
  const auto frameBytes = static_cast<std::size_t>(format_.BytesPerFrame());
  const std::size_t fadeFrames = FadeFramesAt(format_.sampleRate);
  if (blocks_) {
    // The blocks the ring may take back from are all still held.
    const std::vector<std::uint8_t> held = QueuedFrames(handed_ - back, fadeFrames);
    if (!held.empty()) WriteAll(FadedOut(held, format_, 0));
    return;
  }
  std::size_t from;
  std::size_t count;
  if (loop_) {
    from = (position_ + frames_ - back % frames_) % frames_;
    count = fadeFrames;
  } else {
    from = position_ - std::min(back, position_);
    count = std::min(fadeFrames, frames_ - from);
  }
  std::vector<std::uint8_t> held(count * frameBytes);
  for (std::size_t frame = 0; frame < count; ++frame)
    std::memcpy(held.data() + frame * frameBytes,
                bytes_.data() + ((from + frame) % frames_) * frameBytes, frameBytes);
  WriteAll(FadedOut(held, format_, 0));
}

void AlsaStream::Finish() {
  const snd_pcm_state_t state = snd_pcm_state(pcm_);
  if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED) {
    snd_pcm_drop(pcm_);
    return;
  }
  if (state == SND_PCM_STATE_PREPARED) {
    // Never started: with nothing held, there is nothing to play out.
    const snd_pcm_sframes_t room = snd_pcm_avail(pcm_);
    if (room < 0 || static_cast<unsigned long>(room) >= bufferFrames_) {
      snd_pcm_drop(pcm_);
      return;
    }
    snd_pcm_start(pcm_);
  }
  // What is left is a few milliseconds: waiting for it here is simplest.
  snd_pcm_nonblock(pcm_, 0);
  const int error = snd_pcm_drain(pcm_);
  if (error < 0 && error != -EPIPE) Fail(error);
}

bool AlsaStream::AwaitRoom(bool orStop) {
  const int count = snd_pcm_poll_descriptors_count(pcm_);
  std::vector<pollfd> fds(static_cast<std::size_t>(std::max(count, 0)) + 1);
  const int filled = snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(count));
  if (filled < 0) {
    Fail(filled);
    return false;
  }
  fds[static_cast<std::size_t>(filled)] = {wake_, POLLIN, 0};
  const int watched = filled + (orStop ? 1 : 0);
  if (poll(fds.data(), static_cast<nfds_t>(watched), kLongestWaitMs) <= 0) return true;
  unsigned short events = 0;
  snd_pcm_poll_descriptors_revents(pcm_, fds.data(), static_cast<unsigned>(filled), &events);
  if (events & POLLERR) {
    switch (snd_pcm_state(pcm_)) {
      case SND_PCM_STATE_XRUN:
        return Recover(-EPIPE);
      case SND_PCM_STATE_SUSPENDED:
        return Recover(-ESTRPIPE);
      case SND_PCM_STATE_DISCONNECTED:
        Fail(-ENODEV);
        return false;
      default:
        break;
    }
  }
  return true;
}

bool AlsaStream::WriteAll(std::span<const std::uint8_t> bytes) {
  const auto frameBytes = static_cast<std::size_t>(format_.BytesPerFrame());
  std::size_t done = 0;
  const std::size_t frames = bytes.size() / frameBytes;
  while (done < frames) {
    const snd_pcm_sframes_t written =
        snd_pcm_writei(pcm_, bytes.data() + done * frameBytes, frames - done);
    if (written == -EAGAIN) {
      if (!AwaitRoom(false)) return false;
    } else if (written < 0) {
      if (!Recover(written)) return false;
    } else {
      done += static_cast<std::size_t>(written);
    }
  }
  return true;
}

bool AlsaStream::Recover(long error) {
  if (error == -EPIPE || error == -ESTRPIPE || error == -EINTR) {
    const int recovered = snd_pcm_recover(pcm_, static_cast<int>(error), 1);
    if (recovered == 0) return true;
    error = recovered;
  }
  Fail(error);
  return false;
}

void AlsaStream::Fail(long error) {
  snd_pcm_drop(pcm_);
  std::lock_guard lock(mutex_);
  if (failure_.empty()) failure_ = PlayingFailedMessage(device_, static_cast<int>(error));
}

}  // namespace sonavel
