#pragma once

// The two ends of a path measure plays into and records from, on the
// backend the command line chose: the sound server's devices and sources
// (unless --backend alsa), or ALSA's output and capture devices by their
// names.

#include <memory>
#include <optional>
#include <string>

#include "audio/backends.h"
#include "audio/input_backend.h"
#include "audio/output_backend.h"
#include "cli/command_line.h"
#include "measurement/played_output.h"
#include "signal/signal_buffer.h"

namespace sonavel::cli {

// The backend --backend `name` chose; when none was, the sound server.
const SoundBackend& MeasuredBackend(const std::string& name);

// The inputs on `backend`: the server's sources, monitors of sinks included,
// or ALSA's capture devices.
std::unique_ptr<InputBackend> InputsOf(const SoundBackend& backend);

// What --list-inputs prints, one input a line, in the form --list-devices
// has on the same backend: "N<TAB>description" on the server,
// "name<TAB>description" on ALSA.
std::string InputList(const SoundBackend& backend, InputBackend& inputs);

// The input an --input value names. On the server: its number or its name as
// listed, or the server's own name (UsageError otherwise). On ALSA: the
// device by its ALSA name, listed or not, as -D takes one; whether it opens
// is told when it is opened.
InputInfo FindInput(const SoundBackend& backend, InputBackend& inputs, const std::string& input);

// The output -D names, on which the signal plays once.
class MeasuredOutput : public measurement::PlayedOutput {
 public:
  // On the server: the device by its number or name as --list-devices shows
  // them (UsageError when not listed). On ALSA: the device by its ALSA name,
  // opened now for `format` (Error when it cannot be opened or refuses it).
  MeasuredOutput(const SoundBackend& backend, const std::optional<std::string>& device,
                 const SignalFormat& format);

  // Starts playing `buffer` once; it must outlive the playing.
  void Play(const SignalBuffer& buffer) override;
  // True once played out, or once the output failed.
  bool Done() const override;
  // Empty unless the output failed by itself; then why.
  std::string Failure() const override;
  // Ends the sound (with its fade when it still plays); returns at once.
  void Stop() override;
  // Waits until the last of the sound has been heard: the process may end.
  void WaitForQuiet() override;

 private:
  int device_ = -1;                       // the server's device number
  std::unique_ptr<OutputStream> stream_;  // ALSA's stream, while it lives
};

}  // namespace sonavel::cli
