#include "control/generator_output.h"

namespace sonavel {

WaveOutputSeam::WaveOutputSeam() {
  UseAlsaWithoutServer();
}

std::vector<OutputDevice> WaveOutputSeam::ListDevices() {
  sonavel::ListDevices();
  return ListKnownDevices();
}

std::vector<OutputDevice> WaveOutputSeam::KnownDevices() {
  return ListKnownDevices();
}

bool WaveOutputSeam::DevicesAreAlsas() {
  return sonavel::DevicesAreAlsas();
}

std::uint64_t WaveOutputSeam::DeviceChanges() {
  return sonavel::DeviceChanges();
}

void WaveOutputSeam::Play(int device, const SignalBuffer& buffer, bool loop) {
  PlayBuffer(device, buffer, loop);
}

bool WaveOutputSeam::IsDone() {
  return sonavel::IsDone();
}

std::string WaveOutputSeam::Failure() {
  return OutputFailure();
}

void WaveOutputSeam::Stop() {
  StopDevice();
}

}  // namespace sonavel
