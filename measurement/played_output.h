#pragma once

// The output a measurement plays its signal on: the command line's is the
// device -D names (cli/measured_path.h); a window brings its own.

#include <string>

#include "signal/signal_buffer.h"

namespace sonavel::measurement {

class PlayedOutput {
 public:
  virtual ~PlayedOutput() = default;

  // Starts playing `buffer` once; it must outlive the playing.
  virtual void Play(const SignalBuffer& buffer) = 0;
  // True once played out, or once the output failed.
  virtual bool Done() const = 0;
  // Empty unless the output failed by itself; then why, as the user is told.
  virtual std::string Failure() const = 0;
  // Ends the sound (with its fade when it still plays); returns at once.
  virtual void Stop() = 0;
  // Waits until the last of the sound has been heard.
  virtual void WaitForQuiet() = 0;
};

}  // namespace sonavel::measurement
