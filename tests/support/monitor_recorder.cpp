#include "tests/support/monitor_recorder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/pulse_server.h"

namespace sonavel::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 30s;
constexpr int kRate = 44100;

const pa_sample_spec kSampleSpec = {PA_SAMPLE_S16LE, kRate, 1};

}  // namespace

MonitorRecorder::MonitorRecorder(const PulseServer& server, const std::string& sinkName)
    : MonitorRecorder(server.Address(), sinkName) {}

MonitorRecorder::MonitorRecorder(const std::string& serverAddress, const std::string& sinkName)
    : sampleSpec_(kSampleSpec) {
  Start(serverAddress, sinkName);
}

MonitorRecorder::MonitorRecorder(const std::string& serverAddress, const std::string& sinkName,
                                 std::uint32_t rate)
    : sampleSpec_{kSampleSpec.format, rate, kSampleSpec.channels} {
  Start(serverAddress, sinkName);
}

MonitorRecorder::MonitorRecorder(const PulseServer& server, const std::string& sinkName,
                                 const pa_sample_spec& sampleSpec, const std::string& channelMap)
    : sampleSpec_(sampleSpec), channelMap_(channelMap), raw_(true) {
  Start(server.Address(), sinkName);
}

void MonitorRecorder::Start(const std::string& serverAddress, const std::string& sinkName) {
  loop_ = pa_threaded_mainloop_new();
  pa_threaded_mainloop_lock(loop_);
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "sonavel-test-recorder");
  pa_context_set_state_callback(context_, &MonitorRecorder::OnContextState, this);
  const bool connecting =
      pa_context_connect(context_, serverAddress.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_start(loop_);

  const auto until = Clock::now() + kStartTimeout;
  auto fail = [&](const std::string& what) {
    Stop();
    throw std::runtime_error("cannot record " + sinkName + ".monitor at " + serverAddress + ": " +
                             what);
  };
  if (!connecting) fail("no connection");

  // The libpulse objects are polled under the main-loop lock: simple, and
  // tests wait generously anyway.
  for (;;) {
    pa_threaded_mainloop_lock(loop_);
    const pa_context_state_t state = pa_context_get_state(context_);
    pa_threaded_mainloop_unlock(loop_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state) || Clock::now() >= until) fail("no connection");
    std::this_thread::sleep_for(2ms);
  }

  pa_threaded_mainloop_lock(loop_);
  // More than two channels in WAV's order, as the multichannel sinks have
  // them, so that the server moves none.
  pa_channel_map map;
  const bool wav =
      sampleSpec_.channels > 2 &&
      (channelMap_.empty()
           ? pa_channel_map_init_extend(&map, sampleSpec_.channels, PA_CHANNEL_MAP_WAVEEX)
           : pa_channel_map_parse(&map, channelMap_.c_str())) != nullptr;
  stream_ = pa_stream_new(context_, "Monitor recording", &sampleSpec_, wav ? &map : nullptr);
  pa_stream_set_state_callback(stream_, &MonitorRecorder::OnStreamState, this);
  pa_stream_set_read_callback(stream_, &MonitorRecorder::OnReadable, this);
  pa_buffer_attr attributes;
  std::memset(&attributes, 0xFF, sizeof attributes);  // all -1: server defaults
  // Small pieces: a sample is passed on as soon as the sink has rendered it.
  attributes.fragsize =
      static_cast<std::uint32_t>(pa_usec_to_bytes(5 * PA_USEC_PER_MSEC, &sampleSpec_));
  const std::string monitor = sinkName + ".monitor";
  const int connected =
      pa_stream_connect_record(stream_, monitor.c_str(), &attributes, PA_STREAM_DONT_MOVE);
  pa_threaded_mainloop_unlock(loop_);
  if (connected < 0) fail("stream refused");

  const bool started =
      raw_ ? WaitForBytes(1, until - Clock::now()) : WaitForCount(1, until - Clock::now());
  if (!started) fail(Failed() ? Failure() : "no samples");
}

MonitorRecorder::~MonitorRecorder() {
  Stop();
}

void MonitorRecorder::Stop() {
  if (!loop_) return;
  pa_threaded_mainloop_lock(loop_);
  if (stream_) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

void MonitorRecorder::OnContextState(pa_context* context, void* self) {
  if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return;
  static_cast<MonitorRecorder*>(self)->Fail(std::string("the connection ended: ") +
                                            pa_strerror(pa_context_errno(context)));
}

void MonitorRecorder::OnStreamState(pa_stream* stream, void* self) {
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) return;
  static_cast<MonitorRecorder*>(self)->Fail(
      std::string("the stream ended: ") +
      pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
}

void MonitorRecorder::Fail(const std::string& how) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failed_) failure_ = how;
  failed_ = true;
  arrived_.notify_all();
}

void MonitorRecorder::OnReadable(pa_stream* stream, std::size_t, void* self) {
  auto* recorder = static_cast<MonitorRecorder*>(self);
  const Clock::time_point now = Clock::now();
  const void* data = nullptr;
  std::size_t bytes = 0;
  while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
    if (bytes == 0) break;  // nothing buffered after all
    {
      std::lock_guard<std::mutex> lock(recorder->mutex_);
      // A hole (no data) stays silent.
      if (recorder->raw_) {
        const std::size_t begin = recorder->bytes_.size();
        recorder->bytes_.resize(begin + bytes);
        if (data) std::memcpy(recorder->bytes_.data() + begin, data, bytes);
      } else {
        const std::size_t count = bytes / sizeof(std::int16_t);
        const std::size_t begin = recorder->samples_.size();
        recorder->samples_.resize(begin + count);
        if (data)
          std::memcpy(recorder->samples_.data() + begin, data, count * sizeof(std::int16_t));
        recorder->pieces_.push_back({begin + count, now});
      }
      if (!data) ++recorder->holes_;
      recorder->arrived_.notify_all();
    }
    pa_stream_drop(stream);
  }
}

MonitorRecorder::Samples MonitorRecorder::Recorded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return samples_;
}

std::vector<std::uint8_t> MonitorRecorder::RecordedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

bool MonitorRecorder::WaitForBytes(std::size_t count, Clock::duration timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return bytes_.size() >= count || failed_; }) &&
         bytes_.size() >= count;
}

std::size_t MonitorRecorder::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return samples_.size();
}

std::size_t MonitorRecorder::Holes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return holes_;
}

bool MonitorRecorder::Failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

std::string MonitorRecorder::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

bool MonitorRecorder::WaitUntil(const std::function<bool(const Samples&)>& done,
                                Clock::duration timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return done(samples_) || failed_; }) &&
         done(samples_);
}

bool MonitorRecorder::WaitForCount(std::size_t count, Clock::duration timeout) const {
  return WaitUntil([count](const Samples& samples) { return samples.size() >= count; }, timeout);
}

MonitorRecorder::Clock::time_point MonitorRecorder::ArrivalOf(std::size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), index,
                                      [](std::size_t i, const Piece& p) { return i < p.end; });
  return piece == pieces_.end() ? Clock::time_point::max() : piece->arrival;
}

}  // namespace sonavel::test
