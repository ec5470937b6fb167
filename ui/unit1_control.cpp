// The generator control: On/Off, the stop rules, Save As, Exit and close.

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "audio/wave_output.h"
#include "synthesis/generate_signal.h"
#include "synthesis/pcm_file.h"
#include "synthesis/wav_file.h"
#include "ui/device_list.h"
#include "ui/error_box.h"
#include "ui/synthesis_wait.h"
#include "ui/unit1.h"

namespace sonavel {
namespace {

// The pause between two looks at a one-shot buffer.
constexpr std::chrono::milliseconds kOneShotPollPause{50};

}  // namespace

void TGenerator::OnButtonClick() {
  if (!Playing())
    StartOutput();
  else
    StopOutput();
}

void TGenerator::StartOutput() {
  playing_ = true;
  // Disabling the focused button would push the focus on to the next control;
  // it comes back afterwards, and neither move leaves a field.
  const bool buttonHadFocus = OnButton->hasFocus();
  ignoreLeaves_ = true;
  OnButton->setText(QStringLiteral("Wait"));
  OnButton->setEnabled(false);
  // No events are processed until the synthesis ends: show "Wait" now.
  OnButton->repaint();
  try {
    signalBuffer_ = std::make_unique<SignalBuffer>(ChosenFormat());
    SynthesiseFor(this, OnButton, ReadToneParameters(), *signalBuffer_);
  } catch (...) {
    signalBuffer_.reset();
    playing_ = false;
    OnButton->setEnabled(true);
    OnButton->setText(QStringLiteral("On"));
    if (buttonHadFocus) OnButton->setFocus();
    ignoreLeaves_ = false;
    ReportSynthesisFailure(this);
    return;
  }
  OnButton->setEnabled(true);
  if (buttonHadFocus) OnButton->setFocus();
  ignoreLeaves_ = false;

  const bool loop = Loop->isChecked();
  try {
    PlayBuffer(WaveDevice->currentIndex(), *signalBuffer_, loop);
  } catch (...) {
    // No sound can come: back to idle, and the user is told why.
    signalBuffer_.reset();
    playing_ = false;
    OnButton->setText(QStringLiteral("On"));
    ShowCurrentException(this);
    return;
  }
  WaveDevice->setEnabled(false);
  OnButton->setText(QStringLiteral("Off"));
  if (loop) return;

  // The one-shot wait processes the events come so far, then sleeps until the
  // next event, kOneShotPollPause at most, and looks at the header after each.
  // Any handler may run in here: a stop (a close among them) leaves the header
  // done, so the wait ends as soon as that handler returns; a looped start
  // from in here arms the header again and keeps it waiting until that tone
  // stops. (A window closed in here that deletes itself on close is deleted
  // only once control is back in the event loop, not by the processing here.)
  const QPointer<TGenerator> self(this);
  QTimer look;
  look.start(kOneShotPollPause);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  while (!IsDone()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (self && !StopOnOutputFailure()) StopOutput();
}

void TGenerator::StopOutput() {
  if (!Playing()) return;
  StopDevice();
  signalBuffer_.reset();
  playing_ = false;
  WaveDevice->setEnabled(true);
  OnButton->setText(QStringLiteral("On"));
}

void TGenerator::fEditChange() {
  if (Playing()) OnButtonClick();
}

void TGenerator::UpDown2Changing(bool* /*allowChange*/) {
  if (Playing()) OnButtonClick();
}

void TGenerator::UpDown1Changing(bool* allowChange) {
  if (Playing() && *allowChange) OnButtonClick();
}

void TGenerator::SaveWaveFile1Click() {
  StopOutput();
  // A buffer of the save's own: it is freed on every path out of here.
  try {
    SignalBuffer buffer(ChosenFormat());
    SynthesiseFor(this, OnButton, ReadToneParameters(), buffer);
    if (SaveDialog1.Execute(this)) {
      const std::string fileName = QFile::encodeName(SaveDialog1.FileName).toStdString();
      if (SaveDialog1.FileType == SaveFileType::kWavAudio)
        SaveToWavFile(buffer, fileName);
      else
        SaveToFile(buffer, fileName);
    }
  } catch (...) {
    ReportSynthesisFailure(this);
  }
}

void TGenerator::Exit1Click() {
  close();
}

void TGenerator::About1Click() {
  emit aboutRequested();
}

void TGenerator::closeEvent(QCloseEvent* event) {
  FormClose();
  QMainWindow::closeEvent(event);
}

void TGenerator::FormClose() {
  StopOutput();
}

}  // namespace sonavel
