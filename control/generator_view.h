#pragma once

// What the generator's rules ask of a window. A window of any toolkit
// implements this and keeps its own names for its controls at its edge; the
// rules (generator_control.h) never see a control, only these calls. Every
// call comes on the window's own thread.

#include <optional>
#include <string>
#include <vector>

#include "audio/wave_output.h"

namespace sonavel {

// The inputs as the window's fields hold them now, unread.
struct GeneratorFields {
  std::string amplitude = "0";
  std::string frequency = "1000";        // fEdit, the constant tone's
  std::string initialFrequency = "100";  // fInit
  std::string finalFrequency = "10000";  // fFinal
  std::string duration = "3";            // the sweep's, in seconds
  bool constantPage = true;              // the page shown is "Constant"
  int waveform = 0;                      // the entry chosen in kWaveforms
  int channel = 0;                       // the entry chosen in kWindowChannels
  bool loop = true;
  bool logarithmic = false;
  int device = 0;  // the entry chosen in the device list; -1 none
};

// The file types Save As writes.
enum class SaveFormat { kPcmData, kWavAudio };

// A file name the user confirmed, in the file system's own encoding, and
// the type chosen with it.
struct SaveChoice {
  std::string fileName;
  SaveFormat format = SaveFormat::kPcmData;
};

class GeneratorView {
 public:
  virtual ~GeneratorView() = default;

  virtual GeneratorFields Fields() const = 0;
  virtual void SetAmplitudeText(const std::string& text) = 0;
  virtual void SetFrequencyText(const std::string& text) = 0;

  // The On/Off button: its caption ("On", "Off" or "Wait", shown at once,
  // even while no events are processed) and whether it takes clicks.
  virtual void SetButtonCaption(const std::string& caption) = 0;
  virtual void EnableButton(bool enabled) = 0;
  virtual void EnableDeviceList(bool enabled) = 0;
  // The frequency fields, their spin buttons and the sweep's law.
  virtual void EnableToneFields(bool enabled) = 0;
  // Fills the device list, keeping the chosen device where it is still there.
  virtual void ShowDevices(const std::vector<OutputDevice>& devices, bool alsa) = 0;

  // While held, the window repaints and answers the desktop but acts on no
  // input of the user's; a request to close it goes to
  // GeneratorControl::CloseRequested.
  virtual void HoldInput(bool held) = 0;
  // The share of a long synthesis done (0 to 1) along the button; none hides
  // it.
  virtual void ShowProgress(std::optional<double> share) = 0;

  // Shows `message` by the error rule and returns once it is dismissed.
  virtual void ShowError(const std::string& message) = 0;
  // Asks for the file to save to; none when the user cancels.
  virtual std::optional<SaveChoice> AskSaveFile() = 0;
  // Closes the window, as a close by the user would.
  virtual void Close() = 0;
};

}  // namespace sonavel
