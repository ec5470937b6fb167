#pragma once

// The sound output as the generator's rules reach it: the calls of
// audio/wave_output.h, behind an interface so that the rules can be run on
// an output of a test's own. WaveOutputSeam is the program's.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/wave_output.h"
#include "signal/signal_buffer.h"

namespace sonavel {

class GeneratorOutput {
 public:
  virtual ~GeneratorOutput() = default;

  // Asks for the devices (ALSA's standing in while no sound server runs) and
  // returns them; device numbers refer to this list from now on.
  virtual std::vector<OutputDevice> ListDevices() = 0;
  // The devices as last heard, without asking; never waits.
  virtual std::vector<OutputDevice> KnownDevices() = 0;
  // True when the latest list is ALSA's.
  virtual bool DevicesAreAlsas() = 0;
  // A count that moves whenever the devices change; never waits.
  virtual std::uint64_t DeviceChanges() = 0;

  // Plays `buffer` on device `device` (-1: the default output), looped or
  // once; the buffer stays unchanged until Stop returns. Throws Error when
  // no sound can come.
  virtual void Play(int device, const SignalBuffer& buffer, bool loop) = 0;
  // True once a one-shot has played out, output was stopped or failed.
  virtual bool IsDone() = 0;
  // Empty unless output failed by itself; then what the user is told.
  virtual std::string Failure() = 0;
  // Stops the device and lets its stream go; returns within milliseconds.
  virtual void Stop() = 0;
};

// The program's output: audio/wave_output.h, with ALSA's outputs standing
// in while no sound server runs.
class WaveOutputSeam : public GeneratorOutput {
 public:
  WaveOutputSeam();
  std::vector<OutputDevice> ListDevices() override;
  std::vector<OutputDevice> KnownDevices() override;
  bool DevicesAreAlsas() override;
  std::uint64_t DeviceChanges() override;
  void Play(int device, const SignalBuffer& buffer, bool loop) override;
  bool IsDone() override;
  std::string Failure() override;
  void Stop() override;
};

}  // namespace sonavel
