#pragma once

// Records what a sink plays, from its monitor, into memory: 44100 Hz s16le
// mono samples (or, given another format, its bytes), in order, with nothing
// dropped (should the server leave a hole, it is recorded as silence and
// counted in Holes()). Recording starts in the constructor and runs on its own
// libpulse thread until Stop() or the destructor; samples that the sink
// played before it started are not there.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sonavel::test {

class PulseServer;

class MonitorRecorder {
 public:
  using Clock = std::chrono::steady_clock;
  using Samples = std::vector<std::int16_t>;

  // Records the monitor of sink `sinkName` on `server`. Returns once the first
  // samples arrived; throws std::runtime_error when they do not within 30 s.
  MonitorRecorder(const PulseServer& server, const std::string& sinkName);
  MonitorRecorder(const std::string& serverAddress, const std::string& sinkName);
  // The same at `rate` samples a second.
  MonitorRecorder(const std::string& serverAddress, const std::string& sinkName,
                  std::uint32_t rate);
  // Records in `sampleSpec` (the sink's own format, for every bit as it played):
  // the recording is then read with RecordedBytes and WaitForBytes.
  // More than two channels are taken as WAV's first ones (FL FR FC LFE BL BR
  // ...) unless `channelMap` names their positions, as the sink has them.
  MonitorRecorder(const PulseServer& server, const std::string& sinkName,
                  const pa_sample_spec& sampleSpec, const std::string& channelMap = {});
  ~MonitorRecorder();
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  // Everything recorded so far.
  Samples Recorded() const;
  std::vector<std::uint8_t> RecordedBytes() const;
  bool WaitForBytes(std::size_t count, Clock::duration timeout) const;
  std::size_t Count() const;
  std::size_t Holes() const;
  // True once the recording stream failed, e.g. because the server went away;
  // Failure() then tells how, in libpulse's words.
  bool Failed() const;
  std::string Failure() const;

  // Waits until done(recorded samples) holds, checked again whenever samples
  // arrive; false when the timeout passes first.
  bool WaitUntil(const std::function<bool(const Samples&)>& done, Clock::duration timeout) const;
  bool WaitForCount(std::size_t count, Clock::duration timeout) const;

  // When the piece of recording holding sample `index` arrived here: the
  // latest time the sample can have reached the monitor (a sink renders ahead
  // of time in blocks, so this is not when it would be heard). Time point
  // max() for a sample not recorded yet.
  Clock::time_point ArrivalOf(std::size_t index) const;

  // Ends the recording; what was recorded stays readable.
  void Stop();

 private:
  struct Piece {
    std::size_t end;  // index after its last sample
    Clock::time_point arrival;
  };

  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnReadable(pa_stream* stream, std::size_t bytes, void* self);
  void Fail(const std::string& how);
  void Start(const std::string& serverAddress, const std::string& sinkName);

  pa_sample_spec sampleSpec_;
  std::string channelMap_;
  bool raw_ = false;  // bytes_ holds the recording, not samples_

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  Samples samples_;
  std::vector<std::uint8_t> bytes_;
  std::vector<Piece> pieces_;
  std::size_t holes_ = 0;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace sonavel::test
