#pragma once

// Recording from the sound server: a source, or a sink's monitor, into
// memory, through the process's one connection (audio/pulse_connection.h).

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/input_backend.h"
#include "audio/recording.h"

namespace sonavel {

// The server's sources, monitors of sinks included: its default source
// first, then the others in the server's order. Throws Error when the server
// is not running, does not answer, or lists none.
std::vector<InputInfo> ListInputs();

// The server's sources behind the input seam: ListInputs as above, Open a
// PulseCapture.
class PulseInputBackend final : public InputBackend {
 public:
  std::vector<InputInfo> ListInputs() override;
  std::unique_ptr<Capture> Open(const std::string& name, unsigned rate, unsigned channels) override;
};

// Records one source as 16-bit samples at `rate` Hz in `channels` channels
// (the server converts what the source has). Recording runs on the main-loop
// thread from the constructor on; every sample is kept until Stop.
class PulseCapture final : public Capture {
 public:
  // Returns once the stream records. Throws Error("The input '<name>' cannot
  // be opened") when the source does not exist or the stream fails.
  PulseCapture(const std::string& sourceName, unsigned rate, unsigned channels);
  ~PulseCapture() override;
  PulseCapture(const PulseCapture&) = delete;
  PulseCapture& operator=(const PulseCapture&) = delete;

  std::int64_t Frames() const override;
  Clock::time_point ArrivalOf(std::int64_t index) const override;
  std::vector<std::int16_t> Samples() const override;
  std::string Failure() const override;
  std::vector<std::int16_t> Stop() override;

 private:
  static void OnState(pa_stream* stream, void* self);
  static void OnReadable(pa_stream* stream, std::size_t bytes, void* self);
  void Close();

  std::string name_;
  unsigned rate_;
  pa_stream* stream_ = nullptr;
  // Touched on the main-loop thread and read with the lock held.
  Recording recording_;
  bool failed_ = false;
};

}  // namespace sonavel
