#pragma once

// A window for the generator's rules that only notes what it is asked: its
// fields are the test's to set, its button, lists and boxes are records.

#include <optional>
#include <string>
#include <vector>

#include "control/generator_view.h"

namespace sonavel::test {

class FakeView : public GeneratorView {
 public:
  GeneratorFields fields;
  // What Save As is answered; none cancels.
  std::optional<SaveChoice> saveAnswer;

  // The button's captions as shown, each with the state it was shown in
  // ("Wait disabled").
  std::vector<std::string> captions;
  std::string caption = "On";
  bool buttonEnabled = true;
  bool deviceListEnabled = true;
  bool toneFieldsEnabled = true;
  bool inputHeld = false;
  std::optional<double> progress;
  std::vector<double> progressShown;
  std::vector<std::string> errors;
  std::vector<std::vector<OutputDevice>> deviceLists;
  std::vector<bool> deviceListsAlsas;
  int saveQuestions = 0;
  int closes = 0;

  GeneratorFields Fields() const override { return fields; }
  void SetAmplitudeText(const std::string& text) override { fields.amplitude = text; }
  void SetFrequencyText(const std::string& text) override { fields.frequency = text; }
  void SetButtonCaption(const std::string& text) override {
    caption = text;
    captions.push_back(text + (buttonEnabled ? "" : " disabled"));
  }
  void EnableButton(bool enabled) override { buttonEnabled = enabled; }
  void EnableDeviceList(bool enabled) override { deviceListEnabled = enabled; }
  void EnableToneFields(bool enabled) override { toneFieldsEnabled = enabled; }
  void ShowDevices(const std::vector<OutputDevice>& devices, bool alsa) override {
    deviceLists.push_back(devices);
    deviceListsAlsas.push_back(alsa);
  }
  void HoldInput(bool held) override { inputHeld = held; }
  void ShowProgress(std::optional<double> share) override {
    progress = share;
    if (share) progressShown.push_back(*share);
  }
  void ShowError(const std::string& message) override { errors.push_back(message); }
  std::optional<SaveChoice> AskSaveFile() override {
    ++saveQuestions;
    return saveAnswer;
  }
  void Close() override { ++closes; }
};

}  // namespace sonavel::test
