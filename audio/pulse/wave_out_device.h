#pragma once

// One open output device of the wave-out layer: a libpulse playback stream fed
// from the queue of written headers. Every member needs the main-loop lock;
// the stream's callbacks run on the main-loop thread.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "audio/looping_reader.h"
#include "audio/pulse/pulse_connection.h"
#include "audio/pulse/wave_out.h"

namespace sonavel {

// How long a stream that should be playing waits for a server that neither
// asks for sound nor reads on before it fails (kServerSilent).
inline constexpr std::chrono::seconds kSilenceLimit{5};

class WaveOutDevice {
 public:
  // `sinkName` empty: the server's default sink. The stream keeps
  // `buffering` at the sink.
  // `channelMap`: the position of each channel, or null for the server's
  // own map of one or two channels.
  WaveOutDevice(PulseConnection& connection, pa_context* context, const pa_sample_spec& sampleSpec,
                const pa_channel_map* channelMap, std::string sinkName, Buffering buffering);
  // Disconnects the stream: whatever it still holds is dropped.
  ~WaveOutDevice();
  WaveOutDevice(const WaveOutDevice&) = delete;
  WaveOutDevice& operator=(const WaveOutDevice&) = delete;

  // Connects the stream and waits for the server to confirm it, in the call's
  // time. NOERROR also when the answer is still pending: a later failure
  // marks the headers done.
  PulseResult Connect(const Call& call);

  // Queues a header the caller has marked kHeaderQueued.
  void Write(PulseHeader* header);

  // Marks every header done and lets the stream go: what the server holds
  // of it ends with a short fade a margin past the sample it is about to
  // play, on its own after this returns. A later Write plays on a fresh
  // stream.
  void Reset();

  // Why the stream stopped by itself (see PulseDeviceError).
  PulseResult Failure() const { return failure_; }
  // The server's error code for the failure (PA_ERR_*), 0 for none.
  int ServerError() const { return serverError_; }

  // The rate the sink runs at with the stream on it, as the server told when
  // it confirmed the stream; 0 when it did not tell in time.
  std::uint32_t SinkRate() const { return sinkRate_; }

  // True while a header is queued and not done.
  bool Busy() const { return !queue_.empty() || !written_.empty(); }

 private:
  struct QueuedHeader {
    PulseHeader* header;
    LoopingReader reader;
  };

  // Creates and connects the stream; its confirmation comes later.
  bool StartStream();
  // The watch over a stream that should be playing: it asks the server
  // where it reads when it has not heard from it for a while, and fails the
  // stream (Stall) once the server has been silent for kSilenceLimit.
  void StartWatch();
  void StopWatch();
  void HeardFromStream();
  void Stall();
  static pa_usec_t WatchUsec();
  static void OnWatch(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                      void* self);
  static void OnTiming(pa_stream* stream, int success, void* self);
  // Lets the stream go: fading out what the server still holds when it
  // plays (audio/fading_stream.h).
  void Let();
  void Feed();
  void Remember(const std::uint8_t* data, std::size_t size);
  std::size_t Fill(std::uint8_t* out, std::size_t count);
  void StartDrain();
  void CancelDrain();
  void FinishAll();

  // Why a stream failed, as a result code.
  static PulseResult FailureOf(pa_stream* stream);
  static void OnState(pa_stream* stream, void* self);
  static void OnWritable(pa_stream* stream, std::size_t bytes, void* self);
  static void OnDrained(pa_stream* stream, int success, void* self);
  static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
  // For a stream whose device was closed before the server confirmed it.
  static void OnOrphanState(pa_stream* stream, void*);

  PulseConnection& connection_;
  pa_context* context_;
  pa_stream* stream_ = nullptr;
  pa_sample_spec sampleSpec_;
  std::optional<pa_channel_map> channelMap_;
  std::string sinkName_;
  Buffering buffering_;
  PulseResult failure_ = kPulseOk;
  int serverError_ = 0;
  std::uint32_t sinkRate_ = 0;
  bool sinkAnswered_ = false;

  // The latest bytes handed to the server, ending at byte writeIndex_ of the
  // stream: what a fade at a stop starts from.
  std::vector<std::uint8_t> history_;
  std::int64_t writeIndex_ = 0;

  // Headers not yet handed to the server in full, first one being read.
  std::deque<QueuedHeader> queue_;
  // Headers handed over in full, waiting for the server to play them out.
  std::vector<PulseHeader*> written_;
  // The drain in flight covers the first drainCovers_ headers of written_.
  pa_operation* drain_ = nullptr;
  std::size_t drainCovers_ = 0;

  // The watch: when the server was last heard from (a request, a drain, a
  // state change, a read position that moved), the read position last told,
  // and the question in flight.
  pa_time_event* watch_ = nullptr;
  std::chrono::steady_clock::time_point heard_;
  std::int64_t readIndex_ = -1;
  pa_operation* asking_ = nullptr;
};

}  // namespace sonavel
