#pragma once

// Recording from the sound server: a source, or a sink's monitor, into
// memory, through the process's one connection (audio/pulse_connection.h).

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace sonavel {

struct InputInfo {
  std::string name;         // the server's name of the source
  std::string description;  // what the user knows it by
};

// The server's sources, monitors of sinks included: its default source
// first, then the others in the server's order. Throws Error when the server
// is not running, does not answer, or lists none.
std::vector<InputInfo> ListInputs();

// Records one source as 16-bit samples at `rate` Hz in `channels` channels
// (the server converts what the source has). Recording runs on the main-loop
// thread from the constructor on; every sample is kept until Stop.
class PulseCapture {
 public:
  using Clock = std::chrono::steady_clock;

  // Returns once the stream records. Throws Error("The input '<name>' cannot
  // be opened") when the source does not exist or the stream fails.
  PulseCapture(const std::string& sourceName, unsigned rate, unsigned channels);
  ~PulseCapture();
  PulseCapture(const PulseCapture&) = delete;
  PulseCapture& operator=(const PulseCapture&) = delete;

  // Frames recorded so far.
  std::int64_t Frames() const;
  // When frame `index` reached this process: the arrival of the piece of
  // recording that held it (a few milliseconds of frames each); max() for a
  // frame not recorded.
  Clock::time_point ArrivalOf(std::int64_t index) const;
  // What was recorded so far, interleaved.
  std::vector<std::int16_t> Samples() const;
  // Empty while recording works; why it stopped otherwise.
  std::string Failure() const;

  // Ends the recording and returns it, interleaved.
  std::vector<std::int16_t> Stop();

 private:
  struct Piece {
    std::int64_t end;  // the frame after its last
    Clock::time_point arrival;
  };
  static void OnState(pa_stream* stream, void* self);
  static void OnReadable(pa_stream* stream, std::size_t bytes, void* self);
  void Close();

  std::string name_;
  unsigned rate_, channels_;
  pa_stream* stream_ = nullptr;
  // Touched on the main-loop thread and read with the lock held.
  std::vector<std::int16_t> samples_;
  std::vector<Piece> pieces_;
  bool failed_ = false;
};

}  // namespace sonavel
