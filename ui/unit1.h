#pragma once

// Unit1: the generator window TGenerator.
//
// The window holds every input of the synthesis: a two-page tab control for the
// mode (constant tone or sweep) with the frequency and duration fields and, on
// top of the pages, the amplitude, the waveform, the output device, the
// channel and the On/Off button. Its handlers forward to the generator's
// rules (control/generator_control.h), for which the window is the view.
// Everything runs on the user-interface thread; there is one generator per
// process.

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/clock.h"
#include "control/generator_control.h"
#include "control/generator_output.h"
#include "control/generator_view.h"
#include "control/worker_synthesis.h"
#include "signal/signal_definition.h"
#include "signal/signal_format.h"
#include "texts/tone_texts.h"
#include "ui/device_list.h"
#include "ui/save_dialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;

namespace sonavel {

class InputHold;
class ProgressBar;
class SpinButton;

class TGenerator : public QMainWindow, public GeneratorView {
  Q_OBJECT

 public:
  // Builds the window (fixed size, centred on the screen, OnButton focused) and
  // runs FormCreate. The window is not shown.
  explicit TGenerator(QWidget* parent = nullptr);
  // Stops output that is still running, so the device never outlives the buffer.
  ~TGenerator() override;

  // --- Window (the controls, by the names the program uses) ---
  QTabWidget* SignalType;
  QWidget* Constant;  // page "Constant Tone"
  QWidget* Sweep;     // page "Sweep"
  QPushButton* OnButton;
  QLineEdit* Amplitude;
  SpinButton* UpDown1;
  QComboBox* WaveForm;
  DeviceList* WaveDevice;
  // Which speakers sound: "Both" (the one-channel signal), "Left" or "Right"
  // (two channels, the other one silent).
  QComboBox* Channel;

  QLabel* Label3;
  QLabel* Label4;
  QLineEdit* fEdit;
  SpinButton* UpDown2;
  QLabel* Label11;
  QLabel* Label2;
  QLabel* Label12;
  QLabel* Label16;

  QLabel* Label5;
  QLabel* Label6;
  QLineEdit* fInit;
  SpinButton* UpDown3;
  QLabel* Label7;
  QLabel* Label8;
  QLineEdit* fFinal;
  SpinButton* UpDown4;
  QLabel* Label10;
  QLineEdit* Duration;
  SpinButton* UpDown5;
  QLabel* Label9;
  QCheckBox* Loop;
  // The sweep's law: linear when clear, logarithmic when ticked.
  QCheckBox* Logarithmic;
  QLabel* Label1;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QLabel* Label17;

  QMenu* File1;
  QAction* SaveWaveFile1;
  QAction* N1;
  QAction* Exit1;
  QAction* About1;
  SaveDialog SaveDialog1;

  // Selects the first waveform and the first channel, fills the device list
  // and selects its first entry (none when there are no devices).
  void FormCreate();
  // Leaving Amplitude: its text becomes a whole number from -100 to 0.
  void AmplitudeExit();
  // Leaving fEdit, fInit or fFinal: fEdit (always fEdit) becomes a whole number
  // from 10 to 22000; then running output stops.
  void fEditExit();
  // The inputs of one synthesis, read now through the text rules
  // (tone_texts.h): the gain from Amplitude first, then the sample count and
  // the frequencies of the page shown (none for a noise), the waveform, the
  // sweep's law (the Sweep page's, for a tone) and the channel.
  // Throws Error for a frequency or duration that is not a strict whole number
  // and for a level whose gain cannot be held.
  SignalDefinition ReadSignalDefinition();
  // The format the chosen signal is made in: the default one, with two
  // channels for "Left" and "Right".
  SignalFormat ChosenFormat() const;

  // --- Control (the rules are GeneratorControl's) ---
  // True from the start of a start sequence until the stop sequence ends.
  bool Playing() const { return control_->Playing(); }
  // The rules themselves, which the window's timer ticks.
  GeneratorControl& Control() { return *control_; }

  // Starts output when idle, stops it otherwise.
  void OnButtonClick();
  // Synthesises and plays the signal. Looped, it plays until stopped; played
  // once, the window's timer returns to idle once the signal has ended. A
  // failure is reported in the error box and leaves the generator idle.
  void StartOutput();
  // Stops the device (or a start's synthesis), frees the signal and returns to
  // idle; nothing when idle.
  void StopOutput();
  // A frequency text, the waveform or the channel changed: running output
  // stops.
  void fEditChange();
  // The waveform changed: the frequency fields and the sweep's law apply to
  // tones only, and are disabled while a noise is chosen.
  void WaveFormChange();
  // A step of a frequency or duration spin button: running output stops.
  void UpDown2Changing(bool* allowChange);
  // A step of the amplitude spin button: running output stops.
  void UpDown1Changing(bool* allowChange);
  // File > Save As...: stops output, synthesises the signal, asks for a file
  // name and writes the signal there. A failure is reported in the error box.
  void SaveWaveFile1Click();
  // File > Exit: closes the window.
  void Exit1Click();
  // About on the menu bar: emits aboutRequested(), which the About box serves.
  void About1Click();

 signals:
  void aboutRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window closes, by any means: output stops.
  void FormClose();

  // --- The view the rules see (control/generator_view.h) ---
  GeneratorFields Fields() const override;
  void SetAmplitudeText(const std::string& text) override;
  void SetFrequencyText(const std::string& text) override;
  void SetButtonCaption(const std::string& caption) override;
  void EnableButton(bool enabled) override;
  void EnableDeviceList(bool enabled) override;
  void EnableToneFields(bool enabled) override;
  void ShowDevices(const std::vector<OutputDevice>& devices, bool alsa) override;
  void HoldInput(bool held) override;
  void ShowProgress(std::optional<double> share) override;
  void ShowError(const std::string& message) override;
  std::optional<SaveChoice> AskSaveFile() override;
  void Close() override;

  void BuildWindow();
  void BuildConstantPage();
  void BuildSweepPage();
  void BuildMenus();
  QWidget* PageArea(const QWidget* page) const;
  // How the layout meets the font and the style (unit1_layout.cpp).
  void AlignPageArea(QWidget* page);
  bool TextsFit() const;
  void FitTexts();
  void FitListsToEntries();
  void RegisterToPages();
  void BindEvents();
  // Leaving a field is the focus moving from it to another control of this
  // window; the window losing activation or a menu taking the keyboard is not.
  void FocusChanged(QWidget* old, QWidget* now);

  // Set while a start moves the focus off the disabled button and back, which
  // is no leave of any field.
  bool ignoreLeaves_ = false;
  bool buttonHadFocus_ = false;
  // The field of this window that last held the focus (null for any other
  // control), so a leave is seen however the focus got away from it.
  QWidget* fieldWithFocus_ = nullptr;

  // The rules' timer (unit1_output.cpp): every GeneratorControl::kTickPeriod,
  // a look at the one-shot, the output, the devices and a long synthesis.
  void StartWatchingOutput();
  QTimer* outputWatch_ = nullptr;
  QMetaObject::Connection focusChangedConnection_;
  // While a long synthesis runs (synthesis_wait.h).
  std::unique_ptr<InputHold> inputHold_;
  std::unique_ptr<ProgressBar> progress_;

  WaveOutputSeam output_;
  WorkerSynthesis synthesis_;
  SteadyClock clock_;
  // Last: made once the window's controls are, gone before them.
  std::unique_ptr<GeneratorControl> control_;
};

}  // namespace sonavel
