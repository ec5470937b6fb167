#pragma once

// The program's output on Windows: the generator's rules play through
// Windows' waveform-audio output (audio/winmm), one stream at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/output_backend.h"
#include "control/generator_output.h"

namespace sonavel::win32 {

class WinmmOutput : public GeneratorOutput {
 public:
  WinmmOutput();
  ~WinmmOutput() override;
  // The system's devices, device 0 first.
  std::vector<OutputDevice> ListDevices() override;
  std::vector<OutputDevice> KnownDevices() override;
  bool DevicesAreAlsas() override { return false; }
  // The list is asked for at start-up only.
  std::uint64_t DeviceChanges() override { return 0; }
  // `device` -1: the system's default output (the wave mapper).
  void Play(int device, const SignalBuffer& buffer, bool loop) override;
  bool IsDone() override;
  std::string Failure() override;
  // Fades the sound out and closes the device, which waits for the fade.
  void Stop() override;

 private:
  std::unique_ptr<OutputBackend> backend_;
  std::vector<OutputDevice> devices_;
  std::unique_ptr<OutputStream> stream_;
};

}  // namespace sonavel::win32
