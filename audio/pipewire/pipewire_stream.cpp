#include "audio/pipewire/pipewire_stream.h"

#include <errno.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "audio/fade_out.h"
#include "audio/looping_reader.h"

namespace sonavel {
namespace {

using Clock = std::chrono::steady_clock;

// The graph's step the stream asks for: 256 frames at 48 kHz, 5.3 ms, what
// the pulse service gives its quickest streams. A stop waits at most one
// step for its fade; a smaller step would be missed more often on a busy
// machine.
constexpr const char* kLatency = "256/48000";
// How long the destructor waits for the fade to sound: a step, the fade and
// the graph's way out take some 15 ms; a server that stopped is not waited
// for longer than this.
constexpr auto kQuietWait = std::chrono::milliseconds(250);

constexpr std::uint64_t kForever = ~std::uint64_t{0};

void InitializeOnce() {
  static const bool initialized = [] {
    pw_init(nullptr, nullptr);
    return true;
  }();
  (void)initialized;
}

spa_audio_format SpaFormatOf(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::kInteger16:
      return SPA_AUDIO_FORMAT_S16_LE;
    case SampleEncoding::kInteger24:
      return SPA_AUDIO_FORMAT_S24_LE;  // packed in three bytes
    case SampleEncoding::kInteger32:
      return SPA_AUDIO_FORMAT_S32_LE;
    case SampleEncoding::kFloat32:
      return SPA_AUDIO_FORMAT_F32_LE;
  }
  return SPA_AUDIO_FORMAT_UNKNOWN;
}

std::int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Holds the thread loop's lock for a scope.
class LoopLock {
 public:
  explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
  ~LoopLock() { pw_thread_loop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pw_thread_loop* loop_;
};

class PipeWireStream final : public OutputStream {
 public:
  PipeWireStream(const SignalFormat& format, StoppedMessages messages)
      : format_(format), messages_(std::move(messages)) {}
  ~PipeWireStream() override;
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  // Connects the stream and waits, up to `patience`, until the graph runs it.
  bool Connect(const std::string& nodeName, std::chrono::milliseconds patience);

  void Write(std::span<const std::uint8_t> bytes, bool loop) override;
  bool StreamsBlocks(std::uint64_t /*bytes*/) const override { return true; }
  void Queue(std::span<const std::uint8_t> bytes, bool last) override;
  std::size_t BlocksTaken() const override;
  void Stop() override;
  bool Done() const override;
  int OutputRate() const override { return outputRate_; }
  std::string Failure() const override;

  // What the data thread makes of the stream, in order.
  enum Phase : int {
    kWaiting,   // nothing written yet: silence
    kPlaying,   // the buffer, until it ends or a stop is asked
    kFading,    // the fade, then silence
    kDraining,  // silence until the graph has played what it took
    kDone,
  };
  enum Failed : int { kNone, kServerGone, kOutputGone, kEnded };

  // The stream's and the core's events, on the loop's and the data thread.
  static void OnProcess(void* self) { static_cast<PipeWireStream*>(self)->Process(); }
  static void OnStateChanged(void* self, pw_stream_state old, pw_stream_state state,
                             const char* error);
  static void OnDrained(void* self);
  static void OnCoreError(void* self, std::uint32_t id, int seq, int result, const char* message);

 private:
  // True once the graph has not run the stream for kGraphSilence while it
  // should play.
  bool Silent() const;
  void Process();
  // Fills `out` (whole frames) with what the phase gives; returns whether
  // what was to play has all been taken, so that the stream drains.
  bool Fill(std::uint8_t* out, std::size_t size);
  // Copies up to `count` bytes of what is to play next, from the buffer or
  // the queued blocks; `finished` once there is no more to come. Fewer bytes
  // and not finished: the next block was not queued in time.
  std::size_t Take(std::uint8_t* out, std::size_t count, bool& finished);
  void Fail(Failed failed);

  SignalFormat format_;
  StoppedMessages messages_;
  bool named_ = false;

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook coreListener_{};
  spa_hook streamListener_{};
  pw_stream_state state_ = PW_STREAM_STATE_CONNECTING;  // under the loop's lock
  int outputRate_ = 0;

  // Set before the phase leaves kWaiting; the data thread's alone after.
  std::optional<LoopingReader> reader_;
  // The blocks of Queue, in a ring: the caller writes slot n % kSlots, then
  // publishes queued_ = n + 1; the data thread reads them in order and counts
  // those it is through with in taken_. The caller keeps fewer than kSlots
  // ahead (a few blocks).
  struct Block {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool last = false;
  };
  static constexpr std::size_t kSlots = 64;
  std::array<Block, kSlots> blocks_{};
  std::atomic<std::uint64_t> queued_{0};
  std::atomic<std::uint64_t> taken_{0};
  std::size_t inBlock_ = 0;  // the data thread's place in the block being read
  bool lastQueued_ = false;  // the caller's
  // The fade the data thread made at the stop, and how much of it it gave.
  std::vector<std::uint8_t> fade_;
  std::size_t faded_ = 0;

  std::atomic<int> phase_{kWaiting};
  std::atomic<bool> stopAsked_{false};
  std::atomic<int> failed_{kNone};
  // When the graph last ran the stream (Clock, in nanoseconds).
  std::atomic<std::int64_t> heard_{0};
};

pw_stream_events StreamEvents() {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = &PipeWireStream::OnStateChanged;
  events.process = &PipeWireStream::OnProcess;
  events.drained = &PipeWireStream::OnDrained;
  return events;
}
const pw_stream_events kStreamEvents = StreamEvents();

pw_core_events CoreEvents() {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.error = &PipeWireStream::OnCoreError;
  return events;
}
const pw_core_events kCoreEvents = CoreEvents();

bool PipeWireStream::Connect(const std::string& nodeName, std::chrono::milliseconds patience) {
  named_ = !nodeName.empty();
  loop_ = pw_thread_loop_new("sonavel-output", nullptr);
  if (!loop_) return false;
  // The configuration of audio clients: the data thread that makes the
  // samples runs at a real-time priority where the system grants one, so that
  // a busy machine does not make it miss the graph's step.
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                            pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  if (!context_ || pw_thread_loop_start(loop_) < 0) return false;
  LoopLock lock(loop_);
  // No server on PipeWire's own socket: at once.
  core_ = pw_context_connect(context_, nullptr, 0);
  if (!core_) return false;
  pw_core_add_listener(core_, &coreListener_, &kCoreEvents, this);
  pw_properties* properties =
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                        PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_LATENCY, kLatency,
                        // A signal at another rate than the graph's is resampled at the best
                        // quality, so that what the server adds stays below what is measured.
                        "resample.quality", "10", nullptr);
  if (named_) {
    // A chosen output plays there or nowhere: should it go, the stream ends
    // instead of moving on to another output unasked.
    pw_properties_set(properties, PW_KEY_TARGET_OBJECT, nodeName.c_str());
    pw_properties_set(properties, PW_KEY_NODE_DONT_RECONNECT, "true");
  }
  stream_ = pw_stream_new(core_, "Playback", properties);
  if (!stream_) return false;
  pw_stream_add_listener(stream_, &streamListener_, &kStreamEvents, this);

  std::uint8_t podBytes[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBytes, sizeof podBytes);
  spa_audio_info_raw info{};
  info.format = SpaFormatOf(format_.encoding);
  info.rate = static_cast<std::uint32_t>(format_.sampleRate);
  info.channels = static_cast<std::uint32_t>(format_.channels);
  if (format_.channels == 1) {
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
  } else {
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
  }
  const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  const auto flags = static_cast<pw_stream_flags>(
      PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
  if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
    return false;

  timespec until{};
  pw_thread_loop_get_time(loop_, &until,
                          std::chrono::duration_cast<std::chrono::nanoseconds>(patience).count());
  while (state_ != PW_STREAM_STATE_STREAMING && state_ != PW_STREAM_STATE_ERROR &&
         state_ != PW_STREAM_STATE_UNCONNECTED && failed_ == kNone) {
    if (pw_thread_loop_timed_wait_full(loop_, &until) != 0) break;
  }
  if (state_ != PW_STREAM_STATE_STREAMING || failed_ != kNone) return false;
  pw_time time{};
  if (pw_stream_get_time_n(stream_, &time, sizeof time) == 0 && time.rate.num == 1)
    outputRate_ = static_cast<int>(time.rate.denom);
  return true;
}

PipeWireStream::~PipeWireStream() {
  if (!loop_) return;
  Stop();
  {
    LoopLock lock(loop_);
    if (stream_ && state_ == PW_STREAM_STATE_STREAMING) {
      // Until the fade has sounded, unless the server stopped.
      timespec until{};
      pw_thread_loop_get_time(
          loop_, &until, std::chrono::duration_cast<std::chrono::nanoseconds>(kQuietWait).count());
      while (!Done()) {
        if (pw_thread_loop_timed_wait_full(loop_, &until) != 0) break;
      }
    }
    if (stream_) {
      spa_hook_remove(&streamListener_);
      pw_stream_destroy(stream_);
    }
    if (core_) {
      spa_hook_remove(&coreListener_);
      pw_core_disconnect(core_);
    }
  }
  pw_thread_loop_stop(loop_);
  if (context_) pw_context_destroy(context_);
  pw_thread_loop_destroy(loop_);
}

void PipeWireStream::Write(std::span<const std::uint8_t> bytes, bool loop) {
  const std::size_t frame = static_cast<std::size_t>(format_.BytesPerFrame());
  const std::size_t length = bytes.size() - bytes.size() % frame;
  int waiting = kWaiting;
  if (phase_.load() != kWaiting) return;
  if (length == 0) {
    phase_.compare_exchange_strong(waiting, kDone);
    return;
  }
  reader_.emplace(bytes.data(), length, loop ? kForever : 1);
  fade_.reserve(FadeFramesAt(format_.sampleRate) * frame);
  heard_ = NowNanoseconds();
  // Publishes the reader to the data thread.
  phase_.compare_exchange_strong(waiting, kPlaying);
}

void PipeWireStream::Queue(std::span<const std::uint8_t> bytes, bool last) {
  if (lastQueued_ || reader_ || stopAsked_.load()) return;
  const std::uint64_t n = queued_.load();
  if (n - taken_.load() >= kSlots) return;  // more ahead than the caller may keep
  const std::size_t frame = static_cast<std::size_t>(format_.BytesPerFrame());
  blocks_[n % kSlots] = {bytes.data(), bytes.size() - bytes.size() % frame, last};
  lastQueued_ = last;
  queued_.store(n + 1);  // publishes the block to the data thread
  if (n == 0) {
    fade_.reserve(FadeFramesAt(format_.sampleRate) * frame);
    heard_ = NowNanoseconds();
    int waiting = kWaiting;
    phase_.compare_exchange_strong(waiting, kPlaying);
  }
}

std::size_t PipeWireStream::BlocksTaken() const {
  // Once the fade is made, or the stream is through, no block is read again.
  const int phase = phase_.load();
  if (phase == kFading || phase == kDraining || phase == kDone || failed_.load() != kNone)
    return static_cast<std::size_t>(queued_.load());
  return static_cast<std::size_t>(taken_.load());
}

std::size_t PipeWireStream::Take(std::uint8_t* out, std::size_t count, bool& finished) {
  finished = false;
  if (reader_) {
    const std::size_t got = reader_->Read(out, count);
    finished = reader_->Finished();
    return got;
  }
  std::size_t got = 0;
  while (got < count) {
    const std::uint64_t taken = taken_.load();
    if (taken == queued_.load()) break;  // the caller is late
    const Block& block = blocks_[taken % kSlots];
    const std::size_t part = std::min(count - got, block.size - inBlock_);
    std::memcpy(out + got, block.data + inBlock_, part);
    got += part;
    inBlock_ += part;
    if (inBlock_ == block.size) {
      inBlock_ = 0;
      const bool last = block.last;
      taken_.store(taken + 1);
      if (last) {
        finished = true;
        break;
      }
    }
  }
  return got;
}

void PipeWireStream::Stop() {
  stopAsked_ = true;
  int waiting = kWaiting;
  phase_.compare_exchange_strong(waiting, kDone);
}

bool PipeWireStream::Silent() const {
  const int phase = phase_.load();
  if (phase != kPlaying && phase != kFading && phase != kDraining) return false;
  return NowNanoseconds() - heard_.load() >=
         std::chrono::duration_cast<std::chrono::nanoseconds>(kGraphSilence).count();
}

bool PipeWireStream::Done() const {
  return phase_.load() == kDone || failed_.load() != kNone || Silent();
}

std::string PipeWireStream::Failure() const {
  switch (failed_.load()) {
    case kServerGone:
      return messages_.serverGone;
    case kOutputGone:
      return messages_.outputGone;
    case kEnded:
      return messages_.ended;
    default:
      return Silent() ? messages_.serverSilent : std::string();
  }
}

void PipeWireStream::Fail(Failed failed) {
  int none = kNone;
  failed_.compare_exchange_strong(none, failed);
  if (loop_) pw_thread_loop_signal(loop_, false);
}

void PipeWireStream::Process() {
  pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
  if (!buffer) return;
  heard_ = NowNanoseconds();
  spa_data& data = buffer->buffer->datas[0];
  if (!data.data) {
    pw_stream_queue_buffer(stream_, buffer);
    return;
  }
  const auto frame = static_cast<std::uint32_t>(format_.BytesPerFrame());
  std::uint32_t frames = data.maxsize / frame;
  if (buffer->requested != 0)
    frames = std::min<std::uint32_t>(frames, static_cast<std::uint32_t>(buffer->requested));
  const bool taken = Fill(static_cast<std::uint8_t*>(data.data), std::size_t{frames} * frame);
  data.chunk->offset = 0;
  data.chunk->stride = static_cast<std::int32_t>(frame);
  data.chunk->size = frames * frame;
  pw_stream_queue_buffer(stream_, buffer);
  if (taken) pw_stream_flush(stream_, true);
}

bool PipeWireStream::Fill(std::uint8_t* out, std::size_t size) {
  std::size_t filled = 0;
  int phase = phase_.load();
  if (phase == kPlaying && stopAsked_.load()) {
    // The fade from the next sample on: what is about to play, faded.
    const std::size_t frame = static_cast<std::size_t>(format_.BytesPerFrame());
    std::vector<std::uint8_t> held(FadeFramesAt(format_.sampleRate) * frame);
    bool finished = false;
    held.resize(Take(held.data(), held.size(), finished));
    fade_ = FadedOut(held, format_, 0);
    faded_ = 0;
    phase = kFading;
  }
  bool taken = false;
  if (phase == kPlaying) {
    bool finished = false;
    filled = Take(out, size, finished);
    if (finished) {
      phase = kDraining;
      taken = true;
    }
  } else if (phase == kFading) {
    const std::size_t part = std::min(size, fade_.size() - faded_);
    std::memcpy(out, fade_.data() + faded_, part);
    faded_ += part;
    filled = part;
    if (faded_ == fade_.size()) {
      phase = kDraining;
      taken = true;
    }
  }
  std::memset(out + filled, 0, size - filled);
  // The caller's Stop may only have ended kWaiting, which the data thread
  // leaves alone.
  int was = phase_.load();
  if (was != phase && (was == kPlaying || was == kFading))
    phase_.compare_exchange_strong(was, phase);
  return taken;
}

void PipeWireStream::OnStateChanged(void* self, pw_stream_state, pw_stream_state state,
                                    const char*) {
  auto* stream = static_cast<PipeWireStream*>(self);
  const pw_stream_state was = stream->state_;
  stream->state_ = state;
  // Unlinked while playing: its output went, or the server ended it. A
  // stream on the default output is paused while it moves to another one.
  const bool unlinked = state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED ||
                        (stream->named_ && state == PW_STREAM_STATE_PAUSED);
  if (was == PW_STREAM_STATE_STREAMING && unlinked && stream->phase_.load() != kDone) {
    stream->Fail(stream->named_ ? kOutputGone : kEnded);
  } else if (state == PW_STREAM_STATE_ERROR) {
    stream->Fail(kEnded);
  }
  pw_thread_loop_signal(stream->loop_, false);
}

void PipeWireStream::OnDrained(void* self) {
  auto* stream = static_cast<PipeWireStream*>(self);
  stream->phase_ = kDone;
  pw_thread_loop_signal(stream->loop_, false);
}

void PipeWireStream::OnCoreError(void* self, std::uint32_t id, int, int result, const char*) {
  auto* stream = static_cast<PipeWireStream*>(self);
  if (id == PW_ID_CORE && result == -EPIPE) stream->Fail(kServerGone);
}

}  // namespace

std::unique_ptr<OutputStream> OpenPipeWireStream(const std::string& nodeName,
                                                 const SignalFormat& format,
                                                 StoppedMessages messages,
                                                 std::chrono::milliseconds patience) {
  if (SpaFormatOf(format.encoding) == SPA_AUDIO_FORMAT_UNKNOWN || format.channels < 1 ||
      format.channels > 2)
    return nullptr;
  InitializeOnce();
  auto stream = std::make_unique<PipeWireStream>(format, std::move(messages));
  if (!stream->Connect(nodeName, patience)) return nullptr;
  return stream;
}

}  // namespace sonavel
