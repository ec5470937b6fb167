#include "audio/pulse/fading_stream.h"

#include <pulse/rtclock.h>

#include <algorithm>
#include <span>
#include <utility>

#include "audio/fade_out.h"

namespace sonavel {

namespace {

using Clock = std::chrono::steady_clock;

// Added to the margin past the server's read position: what a busy machine
// may add to the way there and back beyond the round trip just measured.
constexpr pa_usec_t kMarginSlack = 2 * PA_USEC_PER_MSEC;
// How long a stream outlives the moment its last sound has left the sink.
constexpr pa_usec_t kEndSlack = 3 * PA_USEC_PER_MSEC;
// A server that does not answer at all (stopped, hung) is not waited for
// longer than this: the stream then just goes.
constexpr pa_usec_t kGiveUp = 5 * PA_USEC_PER_SEC;

// The format of samples the fade can be made of: false for 8-bit ones.
bool FadeableFormat(const pa_sample_spec& sampleSpec, SignalFormat& format) {
  format.sampleRate = static_cast<int>(sampleSpec.rate);
  format.channels = sampleSpec.channels;
  switch (sampleSpec.format) {
    case PA_SAMPLE_S16LE:
      format.encoding = SampleEncoding::kInteger16;
      return true;
    case PA_SAMPLE_S24LE:
      format.encoding = SampleEncoding::kInteger24;
      return true;
    case PA_SAMPLE_S32LE:
      format.encoding = SampleEncoding::kInteger32;
      return true;
    case PA_SAMPLE_FLOAT32LE:
      format.encoding = SampleEncoding::kFloat32;
      return true;
    default:
      return false;
  }
}

pa_usec_t Since(Clock::time_point start) {
  return static_cast<pa_usec_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

}  // namespace

void FadingStream::Start(PulseConnection& connection, pa_stream* stream,
                         const pa_sample_spec& sampleSpec, pa_usec_t step,
                         std::vector<std::uint8_t> history, std::int64_t writeIndex) {
  auto* fading =
      new FadingStream(connection, stream, sampleSpec, step, std::move(history), writeIndex);
  fading->Ask();
}

FadingStream::FadingStream(PulseConnection& connection, pa_stream* stream,
                           const pa_sample_spec& sampleSpec, pa_usec_t step,
                           std::vector<std::uint8_t> history, std::int64_t writeIndex)
    : connection_(connection),
      stream_(stream),
      sampleSpec_(sampleSpec),
      step_(step),
      history_(std::move(history)),
      writeIndex_(writeIndex) {
  connection_.FadeBegun();
  pa_stream_set_state_callback(stream_, &FadingStream::OnState, this);
  timer_ = TimerIn(kGiveUp);
}

pa_time_event* FadingStream::TimerIn(pa_usec_t after) {
  // On the monotonic clock: a clock set meanwhile moves no deadline.
  return pa_context_rttime_new(pa_stream_get_context(stream_), pa_rtclock_now() + after,
                               &FadingStream::OnTimer, this);
}

FadingStream::~FadingStream() {
  // An answer still due must not reach a deleted object.
  if (asking_) {
    pa_operation_cancel(asking_);
    pa_operation_unref(asking_);
  }
  if (timer_) connection_.Api()->time_free(timer_);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  if (pa_stream_get_state(stream_) == PA_STREAM_READY) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  connection_.FadeEnded();
}

void FadingStream::Ask() {
  asked_ = Clock::now();
  asking_ = pa_stream_update_timing_info(stream_, &FadingStream::OnTiming, this);
  if (!asking_) End();
}

void FadingStream::OnTiming(pa_stream* stream, int success, void* self) {
  auto* fading = static_cast<FadingStream*>(self);
  pa_operation_unref(fading->asking_);
  fading->asking_ = nullptr;
  fading->connection_.Heard();
  const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
  if (!timing || timing->read_index_corrupt) {
    fading->End();  // the stream is going anyway
  } else if (fading->fadeStart_ < 0) {
    fading->WriteFade(*timing);
  } else {
    fading->Settle(*timing);
  }
}

void FadingStream::WriteFade(const pa_timing_info& timing) {
  const auto frame = static_cast<std::int64_t>(pa_frame_size(&sampleSpec_));
  const std::int64_t read = timing.read_index - timing.read_index % frame;
  const std::int64_t held = writeIndex_ - read;
  // How far the server may read on before the fade reaches it: a whole
  // block of the sink (it takes one at a time, the next one maybe at once),
  // what it read since it answered, and the way there once more, as long as
  // the question took to reach it. (Without clocks in step, twice the whole
  // round trip.) The block is the sink's latency as configured for the
  // stream, unless that is more than both the step the stream asked for and
  // what the sink holds now: a server that runs its graph in the steps its
  // streams ask for (PipeWire) tells a configured latency of its own
  // reckoning, some three steps, but reads one step at a time.
  const pa_usec_t block = std::min(timing.configured_sink_usec, std::max(timing.sink_usec, step_));
  const pa_usec_t way = timing.synchronized_clocks
                            ? pa_timeval_age(&timing.timestamp) + timing.transport_usec
                            : 2 * Since(asked_);
  const pa_usec_t margin = block + way + kMarginSlack;
  // A buffer that plays out within the margin ends as it is, not faded.
  const auto marginBytes = static_cast<std::int64_t>(pa_usec_to_bytes(margin, &sampleSpec_));
  if (held <= marginBytes) {
    EndAfter((held > 0 ? pa_bytes_to_usec(static_cast<std::uint64_t>(held), &sampleSpec_) : 0) +
             timing.sink_usec + kEndSlack);
    return;
  }
  const std::int64_t start = read + marginBytes - marginBytes % frame;
  const std::int64_t historyStart = writeIndex_ - static_cast<std::int64_t>(history_.size());
  SignalFormat format{};
  if (!FadeableFormat(sampleSpec_, format) || start < historyStart) {
    // Nothing to fade from: drop the rest at once.
    Unref(pa_stream_flush(stream_, nullptr, nullptr));
    EndAfter(timing.sink_usec + kEndSlack);
    return;
  }
  const auto first = static_cast<std::size_t>(start - historyStart);
  const std::vector<std::uint8_t> faded = FadedOut(std::span(history_).subspan(first), format, 0);
  fadeStart_ = start;
  fadeEnd_ = std::min(writeIndex_,
                      start + static_cast<std::int64_t>(FadeFramesAt(format.sampleRate)) * frame);
  if (pa_stream_write(stream_, faded.data(), faded.size(), nullptr, start, PA_SEEK_ABSOLUTE) != 0) {
    End();
    return;
  }
  history_.clear();
  history_.shrink_to_fit();
  // The server answers in order: the next answer comes after it took the fade.
  Ask();
}

void FadingStream::Settle(const pa_timing_info& timing) {
  const std::int64_t left = std::max<std::int64_t>(0, fadeEnd_ - timing.read_index);
  EndAfter(pa_bytes_to_usec(static_cast<std::uint64_t>(left), &sampleSpec_) + timing.sink_usec +
           kEndSlack);
}

void FadingStream::EndAfter(pa_usec_t after) {
  if (timer_) connection_.Api()->time_free(timer_);
  timer_ = TimerIn(after);
}

void FadingStream::End() {
  delete this;
}

void FadingStream::OnTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                           void* self) {
  auto* fading = static_cast<FadingStream*>(self);
  api->time_free(event);
  fading->timer_ = nullptr;
  fading->End();
}

void FadingStream::OnState(pa_stream* stream, void* self) {
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) static_cast<FadingStream*>(self)->End();
}

}  // namespace sonavel
