#include "win32/winmm_output.h"

#include <span>

#include "audio/winmm/winmm_backend.h"

namespace sonavel::win32 {

WinmmOutput::WinmmOutput() : backend_(std::make_unique<WinmmBackend>()) {}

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
  Stop();
  const std::string name =
      device >= 0 && device < static_cast<int>(devices_.size()) ? devices_[device].name : "";
  stream_ = backend_->Open(name, buffer.Format());
  stream_->Write({buffer.Data(), buffer.Size()}, loop);
}

bool WinmmOutput::IsDone() {
  return !stream_ || stream_->Done();
}

std::string WinmmOutput::Failure() {
  return stream_ ? stream_->Failure() : std::string();
}

void WinmmOutput::Stop() {
  stream_.reset();
}

}  // namespace sonavel::win32
