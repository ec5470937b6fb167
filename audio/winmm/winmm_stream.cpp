#include "audio/winmm/winmm_stream.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "audio/fade_out.h"
#include "audio/winmm/winmm_messages.h"
#include "signal/error.h"

namespace sonavel {
namespace {

// How long the destructor waits at most for a stop's fade to play.
constexpr auto kFadePatience = std::chrono::milliseconds(500);
constexpr auto kPollEvery = std::chrono::milliseconds(1);

WAVEFORMATEXTENSIBLE FormatOf(const SignalFormat& format) {
  const WORD bits = static_cast<WORD>(8 * BytesPerSample(format.encoding));
  WAVEFORMATEXTENSIBLE wave{};
  wave.Format.nChannels = static_cast<WORD>(format.channels);
  wave.Format.nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
  wave.Format.wBitsPerSample = bits;
  wave.Format.nBlockAlign = static_cast<WORD>(format.BytesPerFrame());
  wave.Format.nAvgBytesPerSec = static_cast<DWORD>(format.BytesPerSecond());
  if (format == kDefaultSignalFormat) {
    wave.Format.wFormatTag = WAVE_FORMAT_PCM;
    return wave;
  }
  wave.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  wave.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  wave.Samples.wValidBitsPerSample = bits;
  // WAV's channel mask is the system's own.
  wave.dwChannelMask = format.channelMask != 0 ? format.channelMask
                       : format.channels == 1  ? SPEAKER_FRONT_CENTER
                                               : SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  wave.SubFormat = format.encoding == SampleEncoding::kFloat32 ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
                                                               : KSDATAFORMAT_SUBTYPE_PCM;
  return wave;
}

// The device sets a header's flags from its own thread.
bool IsDone(const WAVEHDR& header) {
  return (__atomic_load_n(&header.dwFlags, __ATOMIC_ACQUIRE) & WHDR_DONE) != 0;
}

std::uint64_t FramesIn(std::chrono::milliseconds time, int rate) {
  return static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(time.count()) / 1000;
}

}  // namespace

struct WinmmStream::Device {
  HWAVEOUT handle = nullptr;
  // The blocks' headers, where a deque keeps them while more are added.
  std::deque<WAVEHDR> blocks;
  WAVEHDR signal{};
  WAVEHDR fade{};
  WAVEHDR tail{};
  bool signalPrepared = false;
  bool fadePrepared = false;
  bool tailPrepared = false;
};

WinmmStream::WinmmStream(unsigned device, const std::string& name, const SignalFormat& format)
    : format_(format),
      device_(new Device),
      frameBytes_(static_cast<std::size_t>(format.BytesPerFrame())) {
  WAVEFORMATEXTENSIBLE wave = FormatOf(format);
  const MMRESULT result = waveOutOpen(&device_->handle, device, &wave.Format, 0, 0, CALLBACK_NULL);
  if (result != MMSYSERR_NOERROR) throw Error(WinmmOpenMessage(name, format, result));
}

WinmmStream::~WinmmStream() {
  Stop();
  const auto until = std::chrono::steady_clock::now() + kFadePatience + 2 * kDrainTime;
  const auto quiet = [this] {
    return PlayedFrames() >= quietAt_ && (!device_->tailPrepared || IsDone(device_->tail));
  };
  if (failure_.empty() && quietAt_ != 0) {
    while (!quiet() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(kPollEvery);
    // The silence has been handed over; what the system's mixer holds of it
    // plays on while the last sound reaches the speaker.
    std::this_thread::sleep_for(kDrainTime);
  }
  waveOutReset(device_->handle);
  for (auto [header, prepared] : {std::pair{&device_->signal, device_->signalPrepared},
                                  std::pair{&device_->fade, device_->fadePrepared},
                                  std::pair{&device_->tail, device_->tailPrepared}})
    if (prepared) waveOutUnprepareHeader(device_->handle, header, sizeof(WAVEHDR));
  for (WAVEHDR& header : device_->blocks)
    if (header.dwFlags & WHDR_PREPARED)
      waveOutUnprepareHeader(device_->handle, &header, sizeof(WAVEHDR));
  waveOutClose(device_->handle);
}

void WinmmStream::QueueTail(std::uint64_t lastFrame) {
  const std::uint64_t frames = FramesIn(kDrainTime, format_.sampleRate);
  tail_.assign(static_cast<std::size_t>(frames) * frameBytes_, 0);
  if (QueueHeader(&device_->tail, tail_.data(), tail_.size(), false)) quietAt_ = lastFrame + frames;
}

bool WinmmStream::QueueHeader(void* header, std::uint8_t* bytes, std::size_t size, bool loop) {
  WAVEHDR& h = *static_cast<WAVEHDR*>(header);
  bool blockPrepared = false;
  bool& prepared = &h == &device_->signal ? device_->signalPrepared
                   : &h == &device_->fade ? device_->fadePrepared
                   : &h == &device_->tail ? device_->tailPrepared
                                          : blockPrepared;
  // A header used before (the silence, after a reset) is done: let it go.
  if (prepared) waveOutUnprepareHeader(device_->handle, &h, sizeof h);
  h = WAVEHDR{};
  h.lpData = reinterpret_cast<LPSTR>(bytes);
  h.dwBufferLength = static_cast<DWORD>(size);
  // Until reset: the count of passes is as good as endless, and a finite
  // loop count is not relied on.
  h.dwFlags = loop ? WHDR_BEGINLOOP | WHDR_ENDLOOP : 0;
  h.dwLoops = loop ? INFINITE : 0;
  MMRESULT result = waveOutPrepareHeader(device_->handle, &h, sizeof h);
  prepared = result == MMSYSERR_NOERROR;
  if (result == MMSYSERR_NOERROR) result = waveOutWrite(device_->handle, &h, sizeof h);
  if (result == MMSYSERR_NOERROR) return true;
  failure_ = "The sound stopped:" + WinmmReason(result);
  return false;
}

void WinmmStream::Write(std::span<const std::uint8_t> bytes, bool loop) {
  if (written_) return;
  written_ = true;
  bytes_ = bytes.first(bytes.size() / frameBytes_ * frameBytes_);
  frames_ = bytes_.size() / frameBytes_;
  loop_ = loop;
  if (bytes_.empty()) return;
  std::uint8_t* data = const_cast<std::uint8_t*>(bytes_.data());  // only read
  if (loop || bytes_.size() <= kOwnCopyAtMost) {
    own_.assign(bytes_.begin(), bytes_.end());
    data = own_.data();
  }
  if (QueueHeader(&device_->signal, data, bytes_.size(), loop) && !loop) QueueTail(frames_);
}

void WinmmStream::Queue(std::span<const std::uint8_t> bytes, bool last) {
  if ((written_ && !blocks_) || lastQueued_ || stopped_ || !failure_.empty()) return;
  written_ = true;
  blocks_ = true;
  lastQueued_ = last;
  const std::span<const std::uint8_t> whole = bytes.first(bytes.size() / frameBytes_ * frameBytes_);
  queued_.push_back({whole, frames_});
  frames_ += whole.size() / frameBytes_;
  WAVEHDR& header = device_->blocks.emplace_back();
  if (!whole.empty())
    QueueHeader(&header, const_cast<std::uint8_t*>(whole.data()), whole.size(), false);
  else
    header.dwFlags = WHDR_DONE;
  if (last && failure_.empty()) QueueTail(frames_);
}

std::size_t WinmmStream::BlocksTaken() const {
  if (!failure_.empty() || stopped_) return queued_.size();
  const std::uint64_t played = PlayedFrames();
  const std::size_t fadeFrames = FadeFramesAt(format_.sampleRate);
  while (taken_ < queued_.size() && IsDone(device_->blocks[taken_]) &&
         queued_[taken_].first + queued_[taken_].bytes.size() / frameBytes_ + fadeFrames <= played)
    ++taken_;
  return taken_;
}

std::vector<std::uint8_t> WinmmStream::BlockFrames(std::uint64_t from, std::size_t count) const {
  std::vector<std::uint8_t> frames;
  for (const Block& block : queued_) {
    const std::uint64_t at = from + frames.size() / frameBytes_;
    const std::uint64_t end = block.first + block.bytes.size() / frameBytes_;
    if (frames.size() == count * frameBytes_) break;
    if (at < block.first || at >= end) continue;
    const std::size_t take = std::min<std::size_t>(count - frames.size() / frameBytes_,
                                                   static_cast<std::size_t>(end - at));
    const std::uint8_t* start = block.bytes.data() + (at - block.first) * frameBytes_;
    frames.insert(frames.end(), start, start + take * frameBytes_);
  }
  return frames;
}

void WinmmStream::Stop() {
  if (stopped_ || !written_ || Done()) {
    stopped_ = true;
    return;
  }
  if (blocks_) {
    // From where the device is: the blocks there are all still held.
    const std::uint64_t played = PlayedFrames();
    BlocksTaken();
    stopped_ = true;
    waveOutReset(device_->handle);
    quietAt_ = 0;
    if (played >= frames_) return;
    fade_ = FadedOut(BlockFrames(played, FadeFramesAt(format_.sampleRate)), format_, 0);
    if (QueueHeader(&device_->fade, fade_.data(), fade_.size(), false))
      QueueTail(fade_.size() / frameBytes_);
    return;
  }
  stopped_ = true;
  const std::uint64_t played = PlayedFrames();
  const std::uint64_t lead = FramesIn(kStopLead, format_.sampleRate);
  const std::size_t fadeFrames = FadeFramesAt(format_.sampleRate);
  // A single play that ends within the lead plays out.
  if (!loop_ && !own_.empty() && played + lead + fadeFrames > frames_) return;
  if (own_.empty() || (loop_ && frames_ < 2 * (lead + fadeFrames))) {
    waveOutReset(device_->handle);
    FadeAfterReset(played);
    return;
  }
  // From `start` on, the fade of what the buffer holds there; then silence to
  // its end, or all round a loop to the frame before the device's position.
  const std::size_t start = static_cast<std::size_t>((played + lead) % frames_);
  std::vector<std::uint8_t> held;
  for (std::size_t i = 0; i < fadeFrames; ++i) {
    const std::size_t at = (start + i) % frames_ * frameBytes_;
    held.insert(held.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                bytes_.begin() + static_cast<std::ptrdiff_t>(at + frameBytes_));
  }
  const std::vector<std::uint8_t> faded = FadedOut(held, format_, 0);
  const std::size_t silent =
      loop_ ? frames_ - static_cast<std::size_t>(lead) - fadeFrames : frames_ - start - fadeFrames;
  for (std::size_t i = 0; i < fadeFrames + silent; ++i) {
    std::uint8_t* frame = own_.data() + (start + i) % frames_ * frameBytes_;
    if (i < fadeFrames)
      std::memcpy(frame, faded.data() + i * frameBytes_, frameBytes_);
    else
      std::memset(frame, 0, frameBytes_);
  }
  fadeEnd_ = played + lead + fadeFrames;
  // Silence follows in the buffer itself.
  quietAt_ = fadeEnd_ + FramesIn(kDrainTime, format_.sampleRate);
}

void WinmmStream::FadeAfterReset(std::uint64_t played) {
  quietAt_ = 0;  // the reset took the silence queued before, and the position
  if (!loop_ && played >= frames_) return;
  const std::size_t fadeFrames = FadeFramesAt(format_.sampleRate);
  std::vector<std::uint8_t> held;
  std::size_t at = static_cast<std::size_t>(loop_ ? played % frames_ : played);
  for (std::size_t i = 0; i < fadeFrames && (loop_ || at < frames_); ++i, ++at) {
    if (at == frames_) at = 0;
    held.insert(held.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at * frameBytes_),
                bytes_.begin() + static_cast<std::ptrdiff_t>((at + 1) * frameBytes_));
  }
  fade_ = FadedOut(held, format_, 0);
  if (QueueHeader(&device_->fade, fade_.data(), fade_.size(), false))
    QueueTail(fade_.size() / frameBytes_);
}

std::uint64_t WinmmStream::PlayedFrames() const {
  MMTIME time{};
  time.wType = TIME_SAMPLES;
  if (waveOutGetPosition(device_->handle, &time, sizeof time) != MMSYSERR_NOERROR) return 0;
  if (time.wType == TIME_SAMPLES) return time.u.sample;
  if (time.wType == TIME_BYTES) return time.u.cb / frameBytes_;
  return 0;
}

bool WinmmStream::Done() const {
  if (blocks_) {
    if (!failure_.empty()) return true;
    if (device_->fadePrepared) return IsDone(device_->fade);
    if (stopped_) return true;
    return lastQueued_ && (device_->blocks.empty() || IsDone(device_->blocks.back())) &&
           PlayedFrames() >= frames_;
  }
  if (!failure_.empty() || (written_ && bytes_.empty())) return true;
  if (device_->fadePrepared) return IsDone(device_->fade);
  if (!device_->signalPrepared) return stopped_;
  if (fadeEnd_ != 0) return PlayedFrames() >= fadeEnd_;
  // The header is done once the device has taken it; the sound once its
  // last frame has played.
  return !loop_ && IsDone(device_->signal) && PlayedFrames() >= frames_;
}

}  // namespace sonavel
