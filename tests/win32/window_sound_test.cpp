// sonavel.exe under Wine, in Wine's virtual desktop on a private X server,
// driven by real key events (xdotool) and heard through a private sound
// server whose sink's monitor is recorded: the notice, a looped tone bit for
// bit and seamless until Off, a one-shot sweep that returns the button to
// "On", an error box with its caption, Save As writing the bytes of the
// Linux build's WAV writer, and Exit. What the windows show is read by
// window_probe.exe on the same desktop.
//
// Built on Linux (it records with libpulse) and run by the Windows build,
// which names the programs, the Wine wrapper and its prefix in
// SONAVEL_EXE, SONAVEL_PROBE_EXE, SONAVEL_WINE_WINDOW and
// SONAVEL_WINDOW_PREFIX.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "files/wav_file.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/app/x_server.h"
#include "tests/support/command.h"
#include "tests/support/pulse_server.h"
#include "tests/support/samples.h"
#include "tests/support/sound_checks.h"
#include "tests/support/test_directory.h"
#include "tests/support/wait.h"

namespace sonavel::test {
namespace {

constexpr char kDesktop[] = "sonavel";

std::string Required(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string(variable) + " must name the Windows build's part");
  return value;
}

// A window on Wine's desktop as the probe saw it.
struct ShownWindow {
  std::string title;
  std::string type;
  std::vector<std::pair<std::string, std::string>> controls;  // class, text
  bool Shows(const std::string& type, const std::string& text) const {
    return std::find(controls.begin(), controls.end(), std::make_pair(type, text)) !=
           controls.end();
  }
};

std::vector<std::int16_t> Samples(const SignalDefinition& parameters) {
  SignalBuffer buffer;
  GenerateSignal(parameters, buffer);
  return SamplesOf(buffer.Data(), buffer.Size());
}

std::vector<char> Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Win32Program : public InTestDirectory {
 protected:
  ~Win32Program() override {
    // The prefix's Wine ends with the test: its desktop is on this X server.
    // It is gone, and the prefix's files written, only once -w returns.
    RunCommand({"env", "WINEPREFIX=" + prefix_, "/usr/lib/wine/wineserver", "-k"}, kPatience);
    RunCommand({"env", "WINEPREFIX=" + prefix_, "/usr/lib/wine/wineserver", "-w"}, kPatience);
  }

  std::vector<ShownWindow> Windows() const {
    const CommandOutput probe = RunCommand({"bash", script_, prefix_, probe_, kDesktop}, kPatience);
    std::vector<ShownWindow> windows;
    lastProbe_ = probe.err;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> fields;
      std::istringstream parts(line);
      for (std::string part; std::getline(parts, part, '\t');) fields.push_back(part);
      while (fields.size() < 3) fields.emplace_back();
      if (fields[0] == "window")
        windows.push_back({fields[1], fields[2], {}});
      else if (!windows.empty())
        windows.back().controls.emplace_back(fields[1], fields[2]);
    }
    return windows;
  }
  // Waits until a window of class `type` titled `title` is shown, holding
  // `control` with `text` when they are given.
  ::testing::AssertionResult WaitFor(const std::string& title, const std::string& type,
                                     const std::string& control = "",
                                     const std::string& text = "") const {
    std::vector<ShownWindow> windows;
    const bool shown = PollUntil([&] {
      windows = Windows();
      for (const ShownWindow& w : windows)
        if (w.title == title && w.type == type && (control.empty() || w.Shows(control, text)))
          return true;
      return false;
    });
    if (shown) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "not shown (" << lastProbe_ << "); the desktop shows:";
    for (const ShownWindow& w : windows) {
      failure << "\n  '" << w.title << "' " << w.type;
      for (const auto& [kind, shown] : w.controls)
        failure << "\n    " << kind << " '" << shown << "'";
    }
    return failure;
  }
  ::testing::AssertionResult WaitForButton(const std::string& caption) const {
    return WaitFor("Sonavel", "TGenerator", "Button", caption);
  }
  bool Gone(const std::string& type) const {
    return PollUntil([&] {
      const std::vector<ShownWindow> windows = Windows();
      return std::none_of(windows.begin(), windows.end(),
                          [&](const ShownWindow& w) { return w.type == type; });
    });
  }
  void Keys(const std::vector<std::string>& keys) { x_.Keys(desktop_, keys); }
  void Type(const std::string& text) {
    ASSERT_EQ(RunCommand({"xdotool", "windowfocus", "--sync", desktop_}, kPatience).exitCode, 0);
    ASSERT_EQ(RunCommand({"xdotool", "type", "--delay", "40", text}, kPatience).exitCode, 0);
  }

  const std::string exe_ = Required("SONAVEL_EXE");
  const std::string probe_ = Required("SONAVEL_PROBE_EXE");
  const std::string script_ = Required("SONAVEL_WINE_WINDOW");
  const std::string prefix_ = Required("SONAVEL_WINDOW_PREFIX");
  XServer x_;
  PulseServer server_{PulseServerOptions{{{"sonavel_test_a", "Sonavel Test Output A"}}, 0}};
  std::string desktop_;
  mutable std::string lastProbe_;  // what the probe said on standard error
};

TEST_F(Win32Program, PlaysStopsTellsSavesAndExitsAsItsUserDrivesIt) {
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  Command program({"bash", script_, prefix_, "explorer",
                   std::string("/desktop=") + kDesktop + ",800x600", exe_});

  // Wine's desktop first: a probe started before it would have a desktop of
  // its own made, and the program's would not come.
  desktop_ = x_.WaitForWindow(std::string(kDesktop) + " - Wine desktop", kPatience);
  ASSERT_FALSE(desktop_.empty());
  // The notice comes first, captioned with the program's file name.
  ASSERT_TRUE(WaitFor("sonavel", "#32770", "Static",
                      "Turn the volume down before the first tone.  Test signals are played at "
                      "the level you set, up to full scale, and can damage speakers and hearing "
                      "when the amplifier is turned up."));
  for (const ShownWindow& w : Windows()) EXPECT_NE(w.type, "TGenerator") << "before the notice";
  // Wine's desktop activates no window until it is clicked: a click on the
  // notice's text (the box lies at the centre), as a user's would.
  ASSERT_EQ(RunCommand({"xdotool", "mousemove", "--window", desktop_, "400", "290", "click", "1"},
                       kPatience)
                .exitCode,
            0);
  Keys({"Return"});
  ASSERT_TRUE(WaitForButton("On"));
  EXPECT_TRUE(WaitFor("Sonavel ", "TApplication")) << "the task bar's text";

  // On: the constant tone, looped seamlessly, until Off.
  const std::vector<std::int16_t> tone =
      Samples({SourceOf(Waveform::kSine, 1000, 1000), 44100, GainOf(0)});
  Keys({"space"});
  std::size_t end = 0;
  ASSERT_TRUE(Sounds(recorder, tone, 3 * tone.size() + tone.size() / 2, 0, &end));
  EXPECT_TRUE(WaitForButton("Off"));
  Keys({"space"});
  EXPECT_TRUE(WaitForButton("On"));
  ASSERT_TRUE(SilentAfter(recorder, end));

  // The Sweep page, one second, Loop cleared: a one-shot, after which the
  // button says "On" by itself.
  const std::size_t before = recorder.Count();
  Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Right", "Tab", "Tab", "Tab"});
  Type("1");
  Keys({"Tab", "space", "Tab", "Tab"});
  ASSERT_TRUE(WaitFor("Sonavel", "TGenerator", "TTabSheet", "Sweep"));
  const std::vector<std::int16_t> sweep =
      Samples({SourceOf(Waveform::kSine, 100, 10000), 44100, GainOf(0)});
  Keys({"space"});
  ASSERT_TRUE(Sounds(recorder, sweep, sweep.size(), before, &end));
  EXPECT_TRUE(WaitForButton("On"));
  EXPECT_TRUE(SilentAfter(recorder, end));

  // A final frequency that is not a number: the error box, with the
  // application's title, and the button back at "On".
  Keys({"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"});
  Type("abc");
  Keys({"Tab", "Tab", "Tab", "Tab", "space"});
  ASSERT_TRUE(WaitFor("Sonavel ", "#32770", "Static", "'abc' is not a valid integer value."));
  Keys({"Return"});
  EXPECT_TRUE(Gone("#32770"));
  EXPECT_TRUE(WaitForButton("On"));

  // Save As, a name typed with .wav: the Linux build's WAV of the same sweep.
  Keys({"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"});
  Type("10000");
  Keys({"Tab", "Tab", "Tab", "Tab", "alt+f", "a"});
  ASSERT_TRUE(WaitFor("Save As", "#32770"));
  const std::filesystem::path saved = dir_ / "sweep.wav";
  std::string windowsPath = "Z:" + saved.string();
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  Keys({"End", "shift+Home"});
  Type(windowsPath);
  Keys({"Return"});
  SignalBuffer buffer;
  GenerateSignal({SourceOf(Waveform::kSine, 100, 10000), 44100, GainOf(0)}, buffer);
  const std::filesystem::path reference = dir_ / "reference.wav";
  SaveToWavFile(buffer, reference.string());
  ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(saved); }));
  EXPECT_TRUE(Bytes(saved) == Bytes(reference)) << "the saved file differs from the reference";

  // Exit closes the window and ends the program.
  Keys({"alt+f", "e"});
  EXPECT_TRUE(Gone("TGenerator"));
}

}  // namespace
}  // namespace sonavel::test
