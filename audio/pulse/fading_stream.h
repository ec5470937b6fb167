#pragma once

// A stopped stream on its way out. It asks the server where it reads the
// stream, then replaces what lies a margin past that point (what the server
// cannot have taken before the replacement arrives: a block of the sink and
// the way there and back) with a short fade and silence, asks again to learn
// when the fade will have sounded (the server answers in order, so after it
// took the fade), and only then disconnects the stream and deletes itself.
// The server plays its own samples up to the fade (16-, 24- and 32-bit and
// float ones; 8-bit samples end at once).
// Everything runs on the main-loop thread; Start needs the main-loop lock.
//
// The reply and the replacement are handled in the same callback, on the
// main-loop thread, so nothing but the way to the server and back lies
// between learning where the server reads and the fade reaching it.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "audio/pulse/pulse_connection.h"

namespace sonavel {

class FadingStream {
 public:
  // Takes over `stream` (ready; the caller's callbacks cleared). `step`:
  // the sink latency the stream asked for. `history`: the latest bytes
  // handed to the server, ending at byte `writeIndex` of the stream.
  static void Start(PulseConnection& connection, pa_stream* stream,
                    const pa_sample_spec& sampleSpec, pa_usec_t step,
                    std::vector<std::uint8_t> history, std::int64_t writeIndex);

 private:
  FadingStream(PulseConnection& connection, pa_stream* stream, const pa_sample_spec& sampleSpec,
               pa_usec_t step, std::vector<std::uint8_t> history, std::int64_t writeIndex);
  ~FadingStream();

  // Asks the server for its read position; OnTiming follows.
  void Ask();
  void WriteFade(const pa_timing_info& timing);
  // The answer after the fade: when it will have sounded.
  void Settle(const pa_timing_info& timing);
  // Disconnects the stream `after` from now, then deletes this.
  void EndAfter(pa_usec_t after);
  // A timer that calls OnTimer `after` from now.
  pa_time_event* TimerIn(pa_usec_t after);
  void End();

  static void OnTiming(pa_stream* stream, int success, void* self);
  static void OnState(pa_stream* stream, void* self);
  static void OnTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                      void* self);

  PulseConnection& connection_;
  pa_stream* stream_;
  pa_sample_spec sampleSpec_;
  pa_usec_t step_;
  std::vector<std::uint8_t> history_;
  std::int64_t writeIndex_;
  std::chrono::steady_clock::time_point asked_;
  // Where the fade starts and ends, in bytes of the stream; -1 before it is written.
  std::int64_t fadeStart_ = -1;
  std::int64_t fadeEnd_ = -1;
  pa_operation* asking_ = nullptr;  // the question in flight
  pa_time_event* timer_ = nullptr;  // gives up on the server, or ends the stream
};

}  // namespace sonavel
