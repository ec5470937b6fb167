// The generator window following the sound server: output that fails while
// playing is stopped and reported, and the device list is brought up to date
// when the server's outputs change, or the server comes or goes (ALSA's
// outputs stand in while there is none), while output is idle; a change that
// comes while a tone plays waits for the stop.

#include <QComboBox>
#include <QTimer>
#include <chrono>
#include <string>

#include "audio/wave_output.h"
#include "ui/device_list.h"
#include "ui/error_box.h"
#include "ui/unit1.h"

namespace sonavel {
namespace {

// Often enough that a failure is reported well within 200 ms. Each look
// only reads what the audio layer already knows; it never waits.
constexpr std::chrono::milliseconds kOutputWatchPause{50};

}  // namespace

void TGenerator::StartWatchingOutput() {
  deviceChanges_ = DeviceChanges();
  outputWatch_ = new QTimer(this);
  outputWatch_->setInterval(kOutputWatchPause);
  connect(outputWatch_, &QTimer::timeout, this, &TGenerator::WatchOutput);
  outputWatch_->start();
}

void TGenerator::WatchOutput() {
  if (StopOnOutputFailure()) return;
  // While output runs, the list is disabled and its numbers are in use: a
  // change is taken up after the stop.
  const std::uint64_t changes = DeviceChanges();
  if (changes != deviceChanges_ && !Playing()) {
    deviceChanges_ = changes;
    WaveDevice->Fill(ListKnownDevices(), DevicesAreAlsas());
  }
}

bool TGenerator::StopOnOutputFailure() {
  if (!Playing()) return false;
  const std::string failure = OutputFailure();
  if (failure.empty()) return false;
  StopOutput();
  ShowErrorBox(this, QString::fromStdString(failure));
  return true;
}

}  // namespace sonavel
