// The generator window following the sound server and its own work: the
// rules' timer, and the device list brought up to date (ALSA's outputs
// standing in while there is no server).

#include <QTimer>

#include "ui/device_list.h"
#include "ui/unit1.h"

namespace sonavel {

void TGenerator::StartWatchingOutput() {
  outputWatch_ = new QTimer(this);
  outputWatch_->setInterval(GeneratorControl::kTickPeriod);
  connect(outputWatch_, &QTimer::timeout, this, [this] { control_->Tick(); });
  outputWatch_->start();
}

void TGenerator::ShowDevices(const std::vector<OutputDevice>& devices, bool alsa) {
  WaveDevice->Fill(devices, alsa);
}

}  // namespace sonavel
