#include "audio/alsa/alsa_capture.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "audio/alsa/alsa_backend.h"
#include "audio/alsa/alsa_messages.h"
#include "audio/alsa/alsa_pcm.h"
#include "signal/error.h"

namespace sonavel {
namespace {

// A long ring, so that a machine busy for a moment loses nothing; short
// periods, so that each frame's arrival is known closely.
constexpr unsigned kBufferMicroseconds = 250000;
constexpr unsigned kPeriodMicroseconds = 5000;

}  // namespace

AlsaCapture::AlsaCapture(const std::string& device, unsigned rate, unsigned channels)
    : device_(device), channels_(channels), recording_(channels) {
  SilenceAlsaMessages();
  // Not blocking: a device another program holds fails at once instead of
  // waiting for it to be let go.
  int error = snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (error < 0) {
    pcm_ = nullptr;
    throw Error(InputCannotOpenMessage(device, error));
  }
  // From here on a throw must not leave the device open.
  std::unique_ptr<snd_pcm_t, int (*)(snd_pcm_t*)> pcm(pcm_, snd_pcm_close);

  const SignalFormat format{static_cast<int>(rate), static_cast<int>(channels),
                            SampleEncoding::kInteger16};
  const SetUpResult setUp = SetUpExactly(pcm_, format, kBufferMicroseconds, kPeriodMicroseconds);
  if (!setUp.formatTaken) throw Error(InputFormatRefusedMessage(device, format, OfferOf(pcm_)));
  if (setUp.error < 0) throw Error(InputCannotOpenMessage(device, setUp.error));
  periodFrames_ = std::max<snd_pcm_uframes_t>(setUp.period, 1);

  // The reader thread is woken for every period filled.
  SwParams sw;
  if ((error = snd_pcm_sw_params_current(pcm_, sw.params)) < 0 ||
      (error = snd_pcm_sw_params_set_avail_min(pcm_, sw.params, periodFrames_)) < 0 ||
      (error = snd_pcm_sw_params(pcm_, sw.params)) < 0)
    throw Error(InputCannotOpenMessage(device, error));

  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) throw Error(InputCannotOpenMessage(device, -errno));
  if ((error = snd_pcm_start(pcm_)) < 0) {
    close(wake_);
    throw Error(InputCannotOpenMessage(device, error));
  }
  try {
    reader_ = std::thread(&AlsaCapture::Run, this);
  } catch (...) {
    close(wake_);
    throw;
  }
  pcm.release();
}

AlsaCapture::~AlsaCapture() {
  EndThread();
  snd_pcm_close(pcm_);
  close(wake_);
}

void AlsaCapture::EndThread() {
  if (!reader_.joinable()) return;
  stopAsked_.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  reader_.join();
}

std::vector<std::int16_t> AlsaCapture::Stop() {
  EndThread();
  snd_pcm_drop(pcm_);
  std::lock_guard lock(mutex_);
  return recording_.Take();
}

void AlsaCapture::Run() {
  KeepOutsideSignalsAway();
  // A whole ring's worth at most per read: one that fell behind catches up
  // in a single read.
  snd_pcm_uframes_t ring = 0;
  snd_pcm_uframes_t period = 0;
  snd_pcm_get_params(pcm_, &ring, &period);
  const std::size_t most = std::max<snd_pcm_uframes_t>(ring, periodFrames_);
  std::vector<std::int16_t> piece(most * channels_);
  while (!stopAsked_.load()) {
    const snd_pcm_sframes_t read = snd_pcm_readi(pcm_, piece.data(), most);
    if (read == -EAGAIN) {
      if (!AwaitData()) return;
      continue;
    }
    if (read == -EPIPE) return Fail(RecordingOverranMessage(device_));
    if (read < 0) return Fail(RecordingFailedMessage(device_, static_cast<int>(read)));
    const Clock::time_point arrival = Clock::now();
    std::lock_guard lock(mutex_);
    recording_.Append(piece.data(), static_cast<std::size_t>(read) * channels_, arrival);
  }
}

bool AlsaCapture::AwaitData() {
  const int count = snd_pcm_poll_descriptors_count(pcm_);
  std::vector<pollfd> fds(static_cast<std::size_t>(std::max(count, 0)) + 1);
  const int filled = snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(count));
  if (filled < 0) {
    Fail(RecordingFailedMessage(device_, filled));
    return false;
  }
  fds[static_cast<std::size_t>(filled)] = {wake_, POLLIN, 0};
  // However long the device stays silent: Stop wakes the thread.
  if (poll(fds.data(), static_cast<nfds_t>(filled + 1), -1) <= 0) return true;
  // Some plugins learn what woke them only here; what went wrong, the next
  // read tells.
  unsigned short events = 0;
  snd_pcm_poll_descriptors_revents(pcm_, fds.data(), static_cast<unsigned>(filled), &events);
  return true;
}

void AlsaCapture::Fail(std::string message) {
  std::lock_guard lock(mutex_);
  if (failure_.empty()) failure_ = std::move(message);
}

std::int64_t AlsaCapture::Frames() const {
  std::lock_guard lock(mutex_);
  return recording_.Frames();
}

Capture::Clock::time_point AlsaCapture::ArrivalOf(std::int64_t index) const {
  std::lock_guard lock(mutex_);
  return recording_.ArrivalOf(index);
}

std::vector<std::int16_t> AlsaCapture::Samples() const {
  std::lock_guard lock(mutex_);
  return recording_.Samples();
}

std::string AlsaCapture::Failure() const {
  std::lock_guard lock(mutex_);
  if (failure_.empty() && reader_.joinable() &&
      recording_.SilentFor(kInputStallLimit, Clock::now()))
    return StalledMessage(device_);
  return failure_;
}

std::vector<InputInfo> AlsaInputBackend::ListInputs() {
  return AlsaInputs();
}

std::unique_ptr<Capture> AlsaInputBackend::Open(const std::string& name, unsigned rate,
                                                unsigned channels) {
  return std::make_unique<AlsaCapture>(name.empty() ? "default" : name, rate, channels);
}

}  // namespace sonavel
