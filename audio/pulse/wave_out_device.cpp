#include "audio/pulse/wave_out_device.h"

#include <pulse/rtclock.h>

#include <algorithm>
#include <utility>

#include "audio/pulse/fading_stream.h"

namespace sonavel {

namespace {

using Clock = std::chrono::steady_clock;

// The stream's buffering. The server keeps kTargetLatency of the stream, so
// that a server that stalls for a second, or a machine too busy to run us
// for as long, still plays without a gap: what is not yet played is
// rewritten with the fade at a stop (audio/pulse/fading_stream.h), so the
// depth costs a stop nothing. With PA_STREAM_ADJUST_LATENCY the server gives
// the sink (tlength - 2 minreq) / 2, so minreq is chosen to make that
// SinkLatency: 5 ms for kQuickStop, which is what a stop costs, as the fade
// goes a margin past what the sink has taken. A server that runs its whole
// graph in steps of the smallest latency its streams ask for (PipeWire) then
// works in steps of 5 ms, which a busy machine can miss, leaving gaps in what
// it plays and records: kSteady gives the sink 40 ms. The server asks for
// more once half of the buffer has played, a refill about every 1.25 s.
constexpr pa_usec_t kTargetLatency = 2500 * PA_USEC_PER_MSEC;
constexpr pa_usec_t SinkLatency(Buffering buffering) {
  return (buffering == Buffering::kQuickStop ? 5 : 40) * PA_USEC_PER_MSEC;
}
// No stream holds more than the server's largest queue.
constexpr std::size_t kMostHeld = 4 * 1024 * 1024;
// The sound kept for a fade: more than the server ever holds of a stream.
constexpr pa_usec_t kHistoryTime = kTargetLatency + 250 * PA_USEC_PER_MSEC;

// While it should be playing, a stream hears from the server at least at
// every refill. When it has heard nothing for kAskAfter it asks where the
// server reads; when the server has neither asked for sound nor read on for
// kSilenceLimit, the stream fails: the server stopped answering.
constexpr auto kWatchEvery = std::chrono::milliseconds(250);
constexpr auto kAskAfter = std::chrono::milliseconds(1000);

void MarkDone(PulseHeader* header) {
  std::uint32_t flags = header->dwFlags.load();
  while (!header->dwFlags.compare_exchange_weak(flags, (flags & ~kHeaderQueued) | kHeaderDone)) {
  }
}

}  // namespace

WaveOutDevice::WaveOutDevice(PulseConnection& connection, pa_context* context,
                             const pa_sample_spec& sampleSpec, const pa_channel_map* channelMap,
                             std::string sinkName, Buffering buffering)
    : connection_(connection),
      context_(context),
      sampleSpec_(sampleSpec),
      channelMap_(channelMap ? std::optional<pa_channel_map>(*channelMap) : std::nullopt),
      sinkName_(std::move(sinkName)),
      buffering_(buffering) {}

WaveOutDevice::~WaveOutDevice() {
  CancelDrain();
  FinishAll();
  Let();
}

void WaveOutDevice::StartWatch() {
  StopWatch();
  heard_ = Clock::now();
  readIndex_ = -1;
  watch_ = pa_context_rttime_new(context_, pa_rtclock_now() + WatchUsec(), &WaveOutDevice::OnWatch,
                                 this);
}

void WaveOutDevice::StopWatch() {
  if (asking_) {
    pa_operation_cancel(asking_);
    pa_operation_unref(asking_);
    asking_ = nullptr;
  }
  if (watch_) connection_.Api()->time_free(watch_);
  watch_ = nullptr;
}

pa_usec_t WaveOutDevice::WatchUsec() {
  return static_cast<pa_usec_t>(std::chrono::microseconds(kWatchEvery).count());
}

void WaveOutDevice::HeardFromStream() {
  heard_ = Clock::now();
  connection_.Heard();
}

void WaveOutDevice::OnWatch(pa_mainloop_api*, pa_time_event* event, const struct timeval*,
                            void* self) {
  auto* device = static_cast<WaveOutDevice*>(self);
  const auto now = Clock::now();
  // Nothing is expected of the server while nothing is to play.
  if (!device->Busy()) device->heard_ = now;
  const pa_stream_state_t state = pa_stream_get_state(device->stream_);
  if (now - device->heard_ >= kSilenceLimit) {
    device->Stall();
    return;
  }
  if (now - device->heard_ >= kAskAfter && !device->asking_ && state == PA_STREAM_READY)
    device->asking_ =
        pa_stream_update_timing_info(device->stream_, &WaveOutDevice::OnTiming, device);
  pa_context_rttime_restart(device->context_, event, pa_rtclock_now() + WatchUsec());
}

void WaveOutDevice::OnTiming(pa_stream* stream, int success, void* self) {
  auto* device = static_cast<WaveOutDevice*>(self);
  pa_operation_unref(device->asking_);
  device->asking_ = nullptr;
  const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
  // An answer counts once the server has read on: one that answers but no
  // longer plays has stopped as well.
  if (!timing || timing->read_index_corrupt || timing->read_index == device->readIndex_) return;
  device->readIndex_ = timing->read_index;
  device->HeardFromStream();
}

void WaveOutDevice::Stall() {
  StopWatch();
  failure_ = kServerSilent;
  CancelDrain();
  FinishAll();
  connection_.Wake();
}

void WaveOutDevice::Let() {
  StopWatch();
  if (!stream_) return;
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  switch (pa_stream_get_state(stream_)) {
    case PA_STREAM_CREATING:
      // Not confirmed yet, so it cannot be disconnected yet: it does that
      // itself once confirmed.
      pa_stream_set_state_callback(stream_, &WaveOutDevice::OnOrphanState, nullptr);
      break;
    case PA_STREAM_READY:
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      if (failure_ != kPulseOk) {
        // A server that stopped answering would not play a fade either.
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        break;
      }
      // What the server still holds fades out; what the sink took last is
      // heard before the stream goes.
      FadingStream::Start(connection_, stream_, sampleSpec_, SinkLatency(buffering_),
                          std::move(history_), writeIndex_);
      break;
    default:
      // Failed or ended: nothing more will come of it.
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_unref(stream_);
      break;
  }
  stream_ = nullptr;
  history_.clear();
}

void WaveOutDevice::OnOrphanState(pa_stream* stream, void*) {
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_CREATING) return;
  pa_stream_set_state_callback(stream, nullptr, nullptr);
  if (state == PA_STREAM_READY) pa_stream_disconnect(stream);
  pa_stream_unref(stream);
}

PulseResult WaveOutDevice::Connect(const Call& call) {
  if (!StartStream()) return stream_ ? kPulseFailed : kNoMemory;
  connection_.WaitUntil([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; },
                        call);
  if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
    // The sink's rate once the stream is on it: a server that may follow the
    // stream's rate has done so by now. Nothing is played yet.
    pa_operation* asking = pa_context_get_sink_info_by_index(
        context_, pa_stream_get_device_index(stream_), &WaveOutDevice::OnSinkInfo, this);
    if (asking) {
      connection_.WaitUntil([this] { return sinkAnswered_; }, call);
      // An answer that comes later must not reach this device.
      if (!sinkAnswered_) pa_operation_cancel(asking);
      pa_operation_unref(asking);
    }
  }
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) return kPulseOk;
  return failure_ != kPulseOk ? failure_ : kPulseFailed;
}

bool WaveOutDevice::StartStream() {
  connection_.WaitForQuiet();
  history_.clear();
  writeIndex_ = 0;
  // A server that must resample the signal for its output does it at its
  // best, so that what it adds of its own stays below what is measured
  // (PipeWire reads this; PulseAudio leaves it).
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, "resample.quality", "10");
  stream_ = pa_stream_new_with_proplist(context_, "Playback", &sampleSpec_,
                                        channelMap_ ? &*channelMap_ : nullptr, properties);
  pa_proplist_free(properties);
  if (!stream_) return false;
  StartWatch();
  pa_stream_set_state_callback(stream_, &WaveOutDevice::OnState, this);
  pa_stream_set_write_callback(stream_, &WaveOutDevice::OnWritable, this);
  const std::size_t frame = pa_frame_size(&sampleSpec_);
  const std::size_t target =
      std::min(pa_usec_to_bytes(kTargetLatency, &sampleSpec_), kMostHeld - kMostHeld % frame);
  const std::size_t sink = pa_usec_to_bytes(SinkLatency(buffering_), &sampleSpec_);
  const std::size_t refill = (target - 2 * sink) / 2;
  pa_buffer_attr attributes;
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(target);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(refill - refill % frame);
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  // A chosen device plays there or nowhere: should it go, the stream fails
  // instead of moving on to another output unasked.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                    (sinkName_.empty() ? 0 : PA_STREAM_DONT_MOVE));
  return pa_stream_connect_playback(stream_, sinkName_.empty() ? nullptr : sinkName_.c_str(),
                                    &attributes, flags, nullptr, nullptr) >= 0;
}

PulseResult WaveOutDevice::FailureOf(pa_stream* stream) {
  // Only while the stream is still linked to its context: in its state
  // callback.
  pa_context* context = pa_stream_get_context(stream);
  if (!context) return kPulseFailed;
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return kNoServer;
  switch (pa_context_errno(context)) {
    case PA_ERR_NOENTITY:  // not there
    case PA_ERR_KILLED:    // removed while in use
      return kNoSuchDevice;
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_INVALID:
      return kBadFormat;
    default:
      return kPulseFailed;
  }
}

void WaveOutDevice::Write(PulseHeader* header) {
  const std::size_t frame = pa_frame_size(&sampleSpec_);
  const std::size_t length = header->dwBufferLength - header->dwBufferLength % frame;
  const bool loops = (header->dwFlags.load() & (kHeaderBeginLoop | kHeaderEndLoop)) ==
                     (kHeaderBeginLoop | kHeaderEndLoop);
  const std::uint64_t passes = loops && header->dwLoops > 0 ? header->dwLoops : 1;
  // After a reset the device plays on a fresh stream.
  if (!stream_ && failure_ == kPulseOk && length != 0) StartStream();
  if (length == 0 || !stream_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
    MarkDone(header);
    return;
  }
  // The server has had nothing to answer for while nothing was queued.
  if (!Busy()) heard_ = Clock::now();
  queue_.push_back({header, LoopingReader(reinterpret_cast<const std::uint8_t*>(header->lpData),
                                          length, passes)});
  Feed();
}

void WaveOutDevice::Reset() {
  CancelDrain();
  FinishAll();
  Let();
}

void WaveOutDevice::Remember(const std::uint8_t* data, std::size_t size) {
  writeIndex_ += static_cast<std::int64_t>(size);
  history_.insert(history_.end(), data, data + size);
  // Whole frames: the time's bytes are rounded to them. Cut back only now and
  // then, so that the bytes kept are not moved at every write.
  const std::size_t keep = pa_usec_to_bytes(kHistoryTime, &sampleSpec_);
  if (history_.size() > keep + keep / 2)
    history_.erase(history_.begin(),
                   history_.begin() + static_cast<std::ptrdiff_t>(history_.size() - keep));
}

void WaveOutDevice::Feed() {
  if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  const std::size_t frame = pa_frame_size(&sampleSpec_);
  while (!queue_.empty()) {
    std::size_t wanted = pa_stream_writable_size(stream_);
    if (wanted == static_cast<std::size_t>(-1) || wanted < frame) break;
    void* memory = nullptr;
    if (pa_stream_begin_write(stream_, &memory, &wanted) < 0 || !memory) break;
    const std::size_t filled = Fill(static_cast<std::uint8_t*>(memory), wanted - wanted % frame);
    if (filled == 0) {
      pa_stream_cancel_write(stream_);
      break;
    }
    Remember(static_cast<const std::uint8_t*>(memory), filled);
    pa_stream_write(stream_, memory, filled, nullptr, 0, PA_SEEK_RELATIVE);
  }
  if (queue_.empty() && !written_.empty() && !drain_) StartDrain();
}

std::size_t WaveOutDevice::Fill(std::uint8_t* out, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count && !queue_.empty()) {
    QueuedHeader& front = queue_.front();
    filled += front.reader.Read(out + filled, count - filled);
    if (front.reader.Finished()) {
      PulseHeader* header = front.header;
      queue_.pop_front();
      // Its bytes are with the server, and the next header plays on from them.
      if ((header->dwFlags.load() & kHeaderDoneWhenTaken) != 0 && !queue_.empty())
        MarkDone(header);
      else
        written_.push_back(header);
    }
  }
  return filled;
}

void WaveOutDevice::StartDrain() {
  // Done means played out: the drain ends once the server has played
  // everything written before it.
  drainCovers_ = written_.size();
  drain_ = pa_stream_drain(stream_, &WaveOutDevice::OnDrained, this);
  if (!drain_) FinishAll();  // the stream is gone: nothing will play
}

void WaveOutDevice::CancelDrain() {
  if (!drain_) return;
  pa_operation_cancel(drain_);
  pa_operation_unref(drain_);
  drain_ = nullptr;
}

void WaveOutDevice::FinishAll() {
  for (const QueuedHeader& queued : queue_) MarkDone(queued.header);
  for (PulseHeader* header : written_) MarkDone(header);
  queue_.clear();
  written_.clear();
}

void WaveOutDevice::OnState(pa_stream* stream, void* self) {
  auto* device = static_cast<WaveOutDevice*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  device->HeardFromStream();
  if (state == PA_STREAM_READY) {
    device->Feed();
  } else if (!PA_STREAM_IS_GOOD(state)) {
    // The stream failed or the server went away: nothing more will play.
    if (state == PA_STREAM_FAILED) {
      device->failure_ = FailureOf(stream);
      pa_context* context = pa_stream_get_context(stream);
      device->serverError_ = context ? pa_context_errno(context) : 0;
    }
    device->StopWatch();
    device->CancelDrain();
    device->FinishAll();
  }
  device->connection_.Wake();
}

void WaveOutDevice::OnWritable(pa_stream*, std::size_t, void* self) {
  auto* device = static_cast<WaveOutDevice*>(self);
  device->HeardFromStream();  // the server asks for more: it is alive
  device->Feed();
}

void WaveOutDevice::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
  auto* device = static_cast<WaveOutDevice*>(self);
  device->connection_.Heard();
  if (eol == 0 && info) device->sinkRate_ = info->sample_spec.rate;
  if (eol != 0) device->sinkAnswered_ = true;
  device->connection_.Wake();
}

void WaveOutDevice::OnDrained(pa_stream*, int, void* self) {
  auto* device = static_cast<WaveOutDevice*>(self);
  device->HeardFromStream();
  pa_operation_unref(device->drain_);
  device->drain_ = nullptr;
  const std::size_t covered = std::min(device->drainCovers_, device->written_.size());
  for (std::size_t i = 0; i < covered; ++i) MarkDone(device->written_[i]);
  device->written_.erase(device->written_.begin(), device->written_.begin() + covered);
  if (device->queue_.empty() && !device->written_.empty()) device->StartDrain();
  device->connection_.Wake();
}

}  // namespace sonavel
