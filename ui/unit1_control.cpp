// The generator window's handlers, forwarded to the rules
// (control/generator_control.h), and what the rules ask of the window.

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTabWidget>
#include <initializer_list>

#include "ui/device_list.h"
#include "ui/error_box.h"
#include "ui/spin_button.h"
#include "ui/synthesis_wait.h"
#include "ui/unit1.h"

namespace sonavel {

void TGenerator::OnButtonClick() {
  control_->OnButtonClick();
}

void TGenerator::StartOutput() {
  control_->StartOutput();
}

void TGenerator::StopOutput() {
  control_->StopOutput();
}

void TGenerator::fEditChange() {
  control_->ParameterChanged();
}

void TGenerator::UpDown2Changing(bool* /*allowChange*/) {
  control_->ParameterChanged();
}

void TGenerator::UpDown1Changing(bool* allowChange) {
  if (*allowChange) control_->ParameterChanged();
}

void TGenerator::WaveFormChange() {
  control_->WaveformChosen();
}

void TGenerator::AmplitudeExit() {
  control_->AmplitudeLeft();
}

void TGenerator::fEditExit() {
  control_->FrequencyFieldLeft();
}

void TGenerator::SaveWaveFile1Click() {
  control_->SaveAs();
}

void TGenerator::Exit1Click() {
  close();
}

void TGenerator::About1Click() {
  emit aboutRequested();
}

void TGenerator::closeEvent(QCloseEvent* event) {
  // A long synthesis is cancelled first; the window closes once it has ended.
  if (!control_->CloseRequested()) {
    event->ignore();
    return;
  }
  FormClose();
  QMainWindow::closeEvent(event);
}

void TGenerator::FormClose() {
  control_->Closing();
}

SignalDefinition TGenerator::ReadSignalDefinition() {
  return control_->ReadSignalDefinition();
}

SignalFormat TGenerator::ChosenFormat() const {
  return control_->ChosenFormat();
}

GeneratorFields TGenerator::Fields() const {
  GeneratorFields fields;
  fields.amplitude = Amplitude->text().toStdString();
  fields.frequency = fEdit->text().toStdString();
  fields.initialFrequency = fInit->text().toStdString();
  fields.finalFrequency = fFinal->text().toStdString();
  fields.duration = Duration->text().toStdString();
  fields.constantPage = SignalType->currentWidget()->objectName() == QLatin1String("Constant");
  fields.waveform = WaveForm->currentIndex();
  fields.channel = Channel->currentIndex();
  fields.loop = Loop->isChecked();
  fields.logarithmic = Logarithmic->isChecked();
  fields.device = WaveDevice->currentIndex();
  return fields;
}

void TGenerator::SetAmplitudeText(const std::string& text) {
  Amplitude->setText(QString::fromStdString(text));
}

void TGenerator::SetFrequencyText(const std::string& text) {
  fEdit->setText(QString::fromStdString(text));
}

void TGenerator::SetButtonCaption(const std::string& caption) {
  OnButton->setText(QString::fromStdString(caption));
  // A synthesis may follow, during which no events are processed: shown now.
  OnButton->repaint();
}

void TGenerator::EnableButton(bool enabled) {
  // Disabling the focused button would push the focus on to the next control;
  // it comes back afterwards, and neither move leaves a field.
  if (!enabled) {
    buttonHadFocus_ = OnButton->hasFocus();
    ignoreLeaves_ = true;
    OnButton->setEnabled(false);
    return;
  }
  OnButton->setEnabled(true);
  if (buttonHadFocus_) OnButton->setFocus();
  buttonHadFocus_ = false;
  ignoreLeaves_ = false;
}

void TGenerator::EnableDeviceList(bool enabled) {
  WaveDevice->setEnabled(enabled);
}

void TGenerator::EnableToneFields(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{fEdit, UpDown2, fInit, UpDown3, fFinal,
                                                          UpDown4, Logarithmic})
    control->setEnabled(enabled);
}

void TGenerator::HoldInput(bool held) {
  if (held && !inputHold_)
    inputHold_ = std::make_unique<InputHold>();
  else if (!held)
    inputHold_.reset();
}

void TGenerator::ShowProgress(std::optional<double> share) {
  if (!share) {
    progress_.reset();
    return;
  }
  if (!progress_) {
    progress_ = std::make_unique<ProgressBar>(OnButton);
    progress_->show();
  }
  progress_->SetShare(*share);
}

void TGenerator::ShowError(const std::string& message) {
  ShowErrorBox(this, QString::fromStdString(message));
}

std::optional<SaveChoice> TGenerator::AskSaveFile() {
  if (!SaveDialog1.Execute(this)) return std::nullopt;
  return SaveChoice{QFile::encodeName(SaveDialog1.FileName).toStdString(),
                    SaveDialog1.FileType == SaveFileType::kWavAudio ? SaveFormat::kWavAudio
                                                                    : SaveFormat::kPcmData};
}

void TGenerator::Close() {
  // From the event loop, once the rules' call has returned: a window that
  // deletes itself on close is then gone only after it.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace sonavel
