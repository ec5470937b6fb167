#pragma once

// The seam between the rest of the system and a way to record: a backend
// lists its inputs and opens a capture on one; a capture records into memory
// from the moment it is opened until it is stopped. Each backend implements
// these two classes in its own folder under audio/, beside its output.
//
// Errors are Error exceptions (signal/error.h) carrying the message the
// user sees, in the system's words.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sonavel {

// A capture that receives nothing for this long while it should be recording
// has stopped: a server or device that no longer answers.
inline constexpr std::chrono::milliseconds kInputStallLimit{5000};

// What a capture says once it has stalled for kInputStallLimit.
inline std::string StalledMessage(const std::string& name) {
  return "The input '" + name + "' stopped recording: nothing came for " +
         std::to_string(kInputStallLimit.count() / 1000) + " s";
}

// One input of a backend.
struct InputInfo {
  std::string name;         // what Open takes: the server's or the system's own name for it
  std::string description;  // what the user knows it by
};

// One recording, from open to Stop: 16-bit samples at the rate asked for,
// every one of them kept in memory, interleaved. The backend records on a
// thread of its own; the members may be called from any one thread at a
// time and never block for long.
class Capture {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Capture() = default;

  // Frames recorded so far.
  virtual std::int64_t Frames() const = 0;
  // When frame `index` reached this process: the arrival of the piece of
  // recording that held it (some milliseconds of frames each, as the backend
  // asks for them); max() for a frame not recorded yet.
  virtual Clock::time_point ArrivalOf(std::int64_t index) const = 0;
  // What was recorded so far, interleaved.
  virtual std::vector<std::int16_t> Samples() const = 0;
  // Empty while recording works; once it stopped by itself, why, as the user
  // is told it ("The input '<name>' stopped recording ..."). Nothing
  // arriving for kInputStallLimit is such a stop: "The input '<name>'
  // stopped recording: nothing came for 5 s".
  virtual std::string Failure() const = 0;
  // Ends the recording at once and returns it, interleaved. Once.
  virtual std::vector<std::int16_t> Stop() = 0;
};

class InputBackend {
 public:
  virtual ~InputBackend() = default;

  // The inputs there are now, the default one first. Throws Error when the
  // backend cannot tell.
  virtual std::vector<InputInfo> ListInputs() = 0;

  // A capture of the input named `name`, recording 16-bit samples at `rate`
  // Hz in `channels` channels; returns once it records. Throws Error, with
  // nothing left open, when the input cannot be opened or refuses the format:
  // "The input '<name>' cannot be opened", with the reason where one is told.
  virtual std::unique_ptr<Capture> Open(const std::string& name, unsigned rate,
                                        unsigned channels) = 0;
};

}  // namespace sonavel
