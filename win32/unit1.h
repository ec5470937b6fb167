#pragma once

// Unit1 on Windows: the generator window TGenerator as a native form.
//
// The same window as the Qt one: a two-page tab control for the mode
// (constant tone or sweep) with the frequency and duration fields and, on top
// of the pages, the amplitude, the waveform, the output device, the channel
// and the On/Off button; the File menu and About on the menu bar. Standard
// controls throughout (edits with up-down buddies, drop-down combo boxes, a
// tab control), so that the system's screen readers read them with their
// labels. Its handlers forward to the generator's rules
// (control/generator_control.h), for which the window is the view; a timer
// ticks the rules every GeneratorControl::kTickPeriod. Everything runs on the
// thread that made the window.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/clock.h"
#include "control/generator_control.h"
#include "control/generator_output.h"
#include "control/generator_view.h"
#include "control/synthesis_runner.h"
#include "win32/save_dialog.h"

namespace sonavel::win32 {

class TGenerator : public GeneratorView {
 public:
  // Builds the window (fixed size, centred on the screen, OnButton focused),
  // owned by `owner` (the application's window, which carries the task-bar
  // button; may be null), and runs FormCreate. The window is not shown. The
  // rules go by `clock` (none: the steady clock).
  TGenerator(HWND owner, GeneratorOutput& output, SynthesisRunner& synthesis,
             const Clock* clock = nullptr);
  // Stops output that is still running and destroys a window still there.
  ~TGenerator() override;
  TGenerator(const TGenerator&) = delete;
  TGenerator& operator=(const TGenerator&) = delete;

  HWND Handle() const { return Generator; }
  GeneratorControl& Control() { return *control_; }
  // Called when About is chosen; the About box serves it.
  void OnAboutRequested(std::function<void()> handler) { aboutRequested_ = std::move(handler); }
  // Moves the focus along the tab order (backwards with `back`): the
  // message loop hands it the Tab key pressed anywhere in the window.
  void TabFrom(HWND from, bool back);
  // True when `message` is user input the window must not act on now (while
  // a long synthesis holds the input).
  bool SwallowsInput(const MSG& message) const;

  // --- Window (the controls, by the names the program uses) ---
  HWND Generator = nullptr;
  HWND SignalType = nullptr;  // the tab control: pages "Constant" and "Sweep"
  HWND Constant = nullptr;    // page "Constant Tone"
  HWND Sweep = nullptr;       // page "Sweep"
  HWND OnButton = nullptr;
  HWND Amplitude = nullptr;
  HWND UpDown1 = nullptr;
  HWND WaveForm = nullptr;
  HWND WaveDevice = nullptr;
  // Which speakers sound: "Both", "Left" or "Right".
  HWND Channel = nullptr;
  HWND fEdit = nullptr;
  HWND UpDown2 = nullptr;
  HWND fInit = nullptr;
  HWND UpDown3 = nullptr;
  HWND fFinal = nullptr;
  HWND UpDown4 = nullptr;
  HWND Duration = nullptr;
  HWND UpDown5 = nullptr;
  HWND Loop = nullptr;
  // The sweep's law: linear when clear, logarithmic when ticked.
  HWND Logarithmic = nullptr;
  HWND Progress = nullptr;  // a long synthesis's progress, along the button
  HMENU MainMenu1 = nullptr;
  SaveDialog SaveDialog1;

  // The menu commands.
  enum Command : UINT { SaveWaveFile1 = 101, Exit1 = 102, About1 = 103 };

  // Selects the first waveform and the first channel, fills the device list
  // and selects its first entry (none when there are no devices).
  void FormCreate();

  // --- GeneratorView ---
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

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK PageProc(HWND page, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void BuildWindow();
  void BuildConstantPage();
  void BuildSweepPage();
  void BuildMenus();
  HWND MakeLabel(HWND parent, const wchar_t* text, int left, int top);
  HWND MakeEdit(HWND parent, const wchar_t* text, int left, int top, int width);
  HWND MakeSpin(HWND parent, HWND buddy, int min, int max, int step, int position);
  HWND MakeList(HWND parent, int left, int top, int width);
  void MakeSharedLabels(HWND page);
  void ShowPage();
  void Command(HWND control, UINT code);
  void Notify(const NMHDR& header);
  // The window closes, by any means: output stops.
  void FormClose();
  std::vector<HWND> TabOrder() const;

  SteadyClock steadyClock_;
  HFONT font_ = nullptr;
  std::unique_ptr<GeneratorControl> control_;
  std::function<void()> aboutRequested_;
  std::vector<OutputDevice> devices_;
  bool held_ = false;
  bool buttonHadFocus_ = false;
  bool ignoreLeaves_ = false;
};

}  // namespace sonavel::win32
