/*
 * Plays one buffer at a time, choosing the device by its index in the list that ListDevices last
 * stored.
 */
#include "win32/winmm_output.h"

#include <span>

#include "audio/backends.h"

namespace sonavel::win32 {

// The table of this build holds waveOut alone.
WinmmOutput::WinmmOutput() : backend_(SoundBackends().front().output(Buffering::kQuickStop)) {}

WinmmOutput::~WinmmOutput() {
  Stop();
}

std::vector<OutputDevice> WinmmOutput::ListDevices() {
  devices_ = backend_->ListOutputs();
  return devices_;
}

std::vector<OutputDevice> WinmmOutput::KnownDevices() {
  return devices_;
}

void WinmmOutput::Play(int device, const SignalBuffer& buffer, bool loop) {
  // Destroys the old stream first; the assignment below alone would open the new one beside it.
  Stop();
  // With two devices listed, 2 gives an empty name just as -1 does.
  const std::string name =
      device >= 0 && device < static_cast<int>(devices_.size()) ? devices_[device].name : "";
  stream_ = backend_->Open(name, buffer.Format());
  stream_->Write({buffer.Data(), buffer.Size()}, loop);
}

bool WinmmOutput::IsDone() {
  // Also true before the first Play and after Stop.
  return !stream_ || stream_->Done();
}

std::string WinmmOutput::Failure() {
  return stream_ ? stream_->Failure() : std::string();
}

void WinmmOutput::Stop() {
  stream_.reset();
}

}  // namespace sonavel::win32
