// The real program, driven as a person would: in a real X server with real key
// events, playing on a private sound server.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/app/window_probe.h"
#include "tests/app/x_server.h"
#include "tests/support/command.h"
#include "tests/support/monitor_recorder.h"
#include "tests/support/pulse_server.h"
#include "tests/support/samples.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/sound_checks.h"
#include "texts/tone_texts.h"

namespace sonavel::test {
namespace {

using namespace std::chrono_literals;

// The default tone: a constant 1000 Hz sine at 0 dB.
std::vector<std::int16_t> DefaultTone() {
  SignalBuffer buffer;
  GenerateSignal({SourceOf(Waveform::kSine, 1000, 1000), 44100, GainOf(0)}, buffer);
  return SamplesOf(buffer.Data(), buffer.Size());
}

class Program : public ::testing::Test {
 protected:
  Program() {
    // A real window on the X server, whatever platform the other tests use.
    environment_.Set("QT_QPA_PLATFORM", "xcb");
  }

  // The main window, once the start-up notice has been dismissed; empty (and
  // the test failed) when either does not show.
  std::string MainWindowPastTheNotice() {
    const std::string notice = x_.WaitForWindow("sonavel", 60s);
    if (notice.empty()) {
      ADD_FAILURE() << "no start-up notice";
      return {};
    }
    x_.Keys(notice, {"Return"});
    const std::string window = x_.WaitForWindow("Sonavel", 30s);
    if (window.empty()) ADD_FAILURE() << "no main window after the notice";
    return window;
  }

  ScopedEnvironment environment_;
  XServer x_;
  PulseServer sound_;
};

TEST_F(Program, StartsPlaysShowsAboutAndEndsCleanly) {
  // The device list selects its first entry: the default output.
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  Command program({SONAVEL_PROGRAM}, Command::InBackground{});

  // The notice comes first, captioned with the default title, and alone.
  const std::string notice = x_.WaitForWindow("sonavel", 60s);
  ASSERT_FALSE(notice.empty()) << "no start-up notice";
  EXPECT_TRUE(x_.WindowsTitled("Sonavel").empty()) << "the main window opened before the notice";
  x_.Keys(notice, {"Return"});

  const std::string window = x_.WaitForWindow("Sonavel", 30s);
  ASSERT_FALSE(window.empty()) << "no main window after the notice";
  EXPECT_TRUE(x_.WaitForNoWindow("sonavel", 10s));
  EXPECT_EQ(test::RunCommand({"xprop", "-id", window, "-notype", "_NET_WM_ICON_NAME"}, 20s).out,
            "_NET_WM_ICON_NAME = \"Sonavel \"\n")
      << "the task-bar text is not the application title";

  // On has the focus: Space presses it, and the looped tone reaches the sink
  // bit for bit, pass after pass.
  x_.Keys(window, {"space"});
  const std::vector<std::int16_t> tone = DefaultTone();
  const std::span<const std::int16_t> opening(tone.data(), 64);
  ASSERT_TRUE(recorder.WaitUntil(
      [&](const MonitorRecorder::Samples& got) {
        const auto at = Find(got, opening);
        return at && got.size() >= *at + 2 * tone.size() + 64;
      },
      30s))
      << "the tone did not sound";
  {
    const MonitorRecorder::Samples got = recorder.Recorded();
    const std::size_t start = *Find(got, opening);
    for (std::size_t i = 0; i < 2 * tone.size() + 64; ++i) {
      ASSERT_EQ(got[start + i], tone[i % tone.size()]) << "sample " << i;
    }
  }

  // About (Alt+A) shows the box; Enter presses its OK button.
  x_.Keys(window, {"alt+a"});
  const std::string about = x_.WaitForWindow("About", 30s);
  ASSERT_FALSE(about.empty()) << "no About box";
  x_.Keys(about, {"Return"});
  EXPECT_TRUE(x_.WaitForNoWindow("About", 10s));

  // File > Exit stops the tone and ends the program, cleanly.
  x_.Keys(window, {"alt+f", "e"});
  const std::optional<int> status = program.WaitFor(10s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);

  // Silence follows: nothing but zeros arrives after the program ended.
  const std::size_t atExit = recorder.Count();
  ASSERT_TRUE(recorder.WaitForCount(atExit + 44100 / 2, 10s))
      << (recorder.Failed() ? recorder.Failure() + "; the server's log:\n" + sound_.Log() : "");
  const MonitorRecorder::Samples got = recorder.Recorded();
  EXPECT_EQ(CountSound(got, atExit + 44100 / 10, got.size()), 0U);
}

// The stereo frames of a recording: 16-bit little-endian samples, left and
// right interleaved.
constexpr pa_sample_spec kStereo = {PA_SAMPLE_S16LE, 44100, 2};

// One channel (0 left, 1 right) of the frames `recorder` holds.
std::vector<std::int16_t> ChannelOf(const MonitorRecorder& recorder, int channel) {
  const std::vector<std::uint8_t> bytes = recorder.RecordedBytes();
  std::vector<std::int16_t> samples;
  samples.reserve(bytes.size() / 4);
  for (std::size_t i = 2 * static_cast<std::size_t>(channel); i + 1 < bytes.size(); i += 4)
    samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
  return samples;
}

// The one-channel signal that the window's texts give, made for a loop when
// `looped` (a noise is then periodic in it).
std::vector<std::int16_t> SignalOf(const ToneTexts& texts, bool looped = false) {
  SignalBuffer buffer;
  SignalDefinition parameters = ReadToneTexts(texts);
  parameters.Looped = looped;
  GenerateSignal(parameters, buffer);
  return SamplesOf(buffer.Data(), buffer.Size());
}

// Waits until channel `live` of a stereo recording, from frame `from` on,
// holds `count` samples of `signal` (looped) in order while the other channel
// stays all zeros over the same frames.
::testing::AssertionResult SoundsOnOneChannel(const MonitorRecorder& recorder,
                                              const std::vector<std::int16_t>& signal,
                                              std::size_t count, int live, std::size_t from) {
  const std::span<const std::int16_t> opening(signal.data(), 64);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::optional<std::size_t> at;
  std::vector<std::int16_t> samples;
  for (;;) {
    samples = ChannelOf(recorder, live);
    at = Find(samples, opening, from);
    if (at && samples.size() >= *at + count + 44100) break;
    if (std::chrono::steady_clock::now() >= deadline || recorder.Failed())
      return ::testing::AssertionFailure()
             << "the signal did not sound" << (recorder.Failed() ? ": " + recorder.Failure() : "");
    recorder.WaitForBytes(4 * (samples.size() + 4410), deadline - std::chrono::steady_clock::now());
  }
  const Follow follow = FollowSignal(samples, *at, signal, count);
  if (follow.outcome != Follow::kFollows)
    return ::testing::AssertionFailure()
           << "only " << follow.matched << " of " << count << " samples arrived in order";
  const std::size_t sounding = CountSound(ChannelOf(recorder, 1 - live), *at, follow.end);
  if (sounding != 0)
    return ::testing::AssertionFailure() << sounding << " samples sound on the other channel";
  return ::testing::AssertionSuccess();
}

// The window's new signals as they reach a stereo output, chosen by keys: a
// tone on the left only, white noise on the right only, and a logarithmic
// sweep where the box is ticked.
TEST(ProgramInStereo, PlaysEachChannelAloneNoiseAndALogarithmicSweep) {
  ScopedEnvironment environment;
  environment.Set("QT_QPA_PLATFORM", "xcb");
  XServer x;
  NullSink stereo{"stereo", "Sonavel Stereo Output"};
  stereo.channels = 2;
  PulseServer sound({{stereo}, 0});
  MonitorRecorder recorder(sound, stereo.name, kStereo);
  Command program({SONAVEL_PROGRAM}, Command::InBackground{});
  const std::string notice = x.WaitForWindow("sonavel", 60s);
  ASSERT_FALSE(notice.empty()) << "no start-up notice";
  x.Keys(notice, {"Return"});
  const std::string window = x.WaitForWindow("Sonavel", 30s);
  ASSERT_FALSE(window.empty()) << "no main window after the notice";
  const std::vector<std::string> backToOn = {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"};
  const auto keys = [&](std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    x.Keys(window, first);
  };

  // From On to Channel, "Left", back to On and On: the default tone, looped,
  // on the left channel alone.
  keys({"Tab", "Tab", "Tab", "Tab", "Down"}, backToOn);
  std::size_t from = recorder.RecordedBytes().size() / 4;
  x.Keys(window, {"space"});
  EXPECT_TRUE(SoundsOnOneChannel(recorder, DefaultTone(), 2 * 44100 + 64, 0, from)) << "Left";

  // Off; -20 dB, "White Noise" and "Right".
  ToneTexts texts;
  texts.level = "-20";
  texts.waveform = Waveform::kWhiteNoise;
  keys({"space", "Tab", "ctrl+a", "minus", "2", "0", "Tab", "Down", "Down", "Down", "Tab", "Tab",
        "Down"},
       backToOn);
  from = recorder.RecordedBytes().size() / 4;
  x.Keys(window, {"space"});
  EXPECT_TRUE(SoundsOnOneChannel(recorder, SignalOf(texts, true), 44100 + 64, 1, from)) << "noise";

  // Off; "Sine" again, the Sweep page, Logarithmic ticked, and On from there.
  texts.waveform = Waveform::kSine;
  texts.mode = ToneMode::kSweep;
  texts.duration = "3";
  const std::vector<std::int16_t> linear = SignalOf(texts);
  texts.logarithmic = true;
  const std::vector<std::int16_t> logarithmic = SignalOf(texts);
  ASSERT_NE(std::vector<std::int16_t>(logarithmic.begin(), logarithmic.begin() + 44100),
            std::vector<std::int16_t>(linear.begin(), linear.begin() + 44100));
  x.Keys(window, {"space", "Tab", "Tab", "Up", "Up", "Up", "Tab", "Tab", "Tab", "Right", "Tab",
                  "Tab", "Tab", "Tab", "Tab", "space", "Tab"});
  from = recorder.RecordedBytes().size() / 4;
  x.Keys(window, {"space"});
  EXPECT_TRUE(SoundsOnOneChannel(recorder, logarithmic, logarithmic.size() + 64, 1, from))
      << "logarithmic sweep";

  x.Keys(window, {"alt+f", "e"});
  const std::optional<int> status = program.WaitFor(10s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// Every exit ends the process cleanly: with a tone running, and without a
// sound server, run after run. (How soon is the rules' to keep, at once on
// the close; the times are printed, not held to a bound a busy machine may
// miss.)
TEST_F(Program, EndsEveryTimeTheWindowCloses) {
  std::string exits;
  for (int run = 0; run < 4; ++run) {
    for (const bool sound : {true, false}) {
      SCOPED_TRACE((sound ? "with a sound server, run " : "without one, run ") +
                   std::to_string(run));
      ScopedEnvironment environment;
      if (!sound) environment.Set("PULSE_SERVER", "unix:/nonexistent/native");
      Command program({SONAVEL_PROGRAM}, Command::InBackground{});
      const std::string window = MainWindowPastTheNotice();
      ASSERT_FALSE(window.empty());
      // A tone runs where it can; without a server a start only says why.
      if (sound) x_.Keys(window, {"space"});
      x_.Keys(window, {"alt+f"});
      const auto closed = std::chrono::steady_clock::now();
      x_.Keys(window, {"e"});
      const std::optional<int> status = program.WaitFor(10s);
      ASSERT_TRUE(status.has_value()) << "the program did not end";
      exits += std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - closed)
                                  .count()) +
               " ms ";
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }
  }
  std::cout << "exits after the window closed: " << exits << "\n";
}

// Closing the window while a long sweep plays once ends the process while the
// sweep still plays: the close does not wait for the tone's end. (The sweep
// lasts a minute; what reached the sink by the process's end is less.)
TEST_F(Program, ClosingTheWindowDuringAOneShotEndsTheProcessBeforeTheToneEnds) {
  constexpr std::size_t kSweepSamples = 60 * 44100;
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
    Command program({SONAVEL_PROGRAM}, Command::InBackground{});
    const std::string window = MainWindowPastTheNotice();
    ASSERT_FALSE(window.empty());
    // On the Sweep page, a duration of 60 s and Loop off, back to On, and On.
    x_.Keys(window, {"Tab", "Tab", "Tab", "Tab", "Tab", "Right", "Tab", "Tab", "Tab", "ctrl+a", "6",
                     "0", "Tab", "space", "Tab", "Tab", "space"});
    ASSERT_TRUE(recorder.WaitUntil(
        [](const MonitorRecorder::Samples& got) { return CountSound(got, 0, got.size()) > 0; },
        30s))
        << "the tone did not sound";
    WindowProbe probe(window);
    probe.RequestClose();
    const std::optional<int> status = program.WaitFor(30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    const MonitorRecorder::Samples got = recorder.Recorded();
    EXPECT_LT(CountSound(got, 0, got.size()), kSweepSamples) << "the close waited for the tone";
  }
}

// A display number no X server holds: neither its socket nor its lock exists.
std::string UnusedDisplay() {
  for (int number = 200;; ++number) {
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) &&
        !std::filesystem::exists("/tmp/.X" + n + "-lock"))
      return ":" + n;
  }
}

// Without a display it can reach, the program says so in one line that points
// to the headless tool, and exits with status 1: it never aborts.
// A save past a file-size limit is an error the window reports (as the save
// tests show in-process), not the end of the program: the real program
// ignores the signal the kernel sends for it.
TEST_F(Program, OutlivesAFileSizeLimit) {
  Command program({SONAVEL_PROGRAM}, Command::InBackground{});
  ASSERT_FALSE(MainWindowPastTheNotice().empty());
  std::ifstream status("/proc/" + std::to_string(program.Pid()) + "/status");
  std::string line;
  unsigned long long ignored = 0;
  while (std::getline(status, line))
    if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_TRUE(ignored & (1ULL << (SIGXFSZ - 1))) << "SigIgn " << std::hex << ignored;
}

// A sound server that dies while a tone loops is told in a box, run after run
// (the time from the kill to the box on the X server is printed; how soon is
// the rules' to keep, on the first tick after the failure).
TEST_F(Program, AServerThatDiesIsToldInABox) {
  std::string told;
  for (int run = 0; run < 3; ++run) {
    std::optional<PulseServer> sound(std::in_place);
    MonitorRecorder recorder(*sound, sound->DefaultSink().name);
    Command program({SONAVEL_PROGRAM}, Command::InBackground{});
    const std::string window = MainWindowPastTheNotice();
    ASSERT_FALSE(window.empty());
    x_.Keys(window, {"space"});
    ASSERT_TRUE(recorder.WaitUntil(
        [](const MonitorRecorder::Samples& got) { return CountSound(got, 0, got.size()) > 4410; },
        30s))
        << "the tone did not sound";
    const auto killed = std::chrono::steady_clock::now();
    sound->Kill();
    // The box is the one window captioned with the application title.
    std::string box;
    while (box.empty() && std::chrono::steady_clock::now() - killed < 30s)
      box =
          test::RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^Sonavel $"}, 20s).out;
    ASSERT_FALSE(box.empty()) << "no error box";
    told += std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - killed)
                               .count()) +
            " ms ";
    program.Kill();
  }
  std::cout << "error boxes after the server died: " << told << "\n";
}

TEST(ProgramWithoutADisplay, SaysSoInOneLineAndExits) {
  const std::string unreachable = UnusedDisplay();
  const std::string headless = "; for headless use try sonavel-cli\n";
  const std::string noWayland = "sonavel-no-such-wayland-display";
  const struct {
    std::string display, wayland, platform, line;
  } cases[] = {
      {"", "", "",
       "sonavel: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)" +
           headless},
      {"", "", "xcb", "sonavel: no display to open a window on (DISPLAY is unset)" + headless},
      {unreachable, "", "", "sonavel: cannot open display " + unreachable + headless},
      {unreachable, "", "xcb", "sonavel: cannot open display " + unreachable + headless},
      {"", noWayland, "", "sonavel: cannot open display " + noWayland + headless},
      {"", noWayland, "wayland", "sonavel: cannot open display " + noWayland + headless},
      {unreachable, noWayland, "",
       "sonavel: cannot open display " + unreachable + " or " + noWayland + headless},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("DISPLAY=" + c.display + " WAYLAND_DISPLAY=" + c.wayland +
                 " QT_QPA_PLATFORM=" + c.platform);
    ScopedEnvironment environment;
    environment.Set("DISPLAY", c.display);
    environment.Set("WAYLAND_DISPLAY", c.wayland);
    environment.Set("QT_QPA_PLATFORM", c.platform);
    const CommandOutput result = RunCommand({SONAVEL_PROGRAM}, 30s);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, c.line);
    EXPECT_EQ(result.out, "");
  }
}

// A file whose presence holds every synthesis of the program halfway (see
// control/worker_synthesis.h), so that a synthesis is long on any machine
// until the test releases it.
class SynthesisHold {
 public:
  SynthesisHold()
      : path_(std::filesystem::temp_directory_path() /
              ("sonavel-hold-" + std::to_string(::getpid()))) {
    std::ofstream(path_).put('h');
  }
  ~SynthesisHold() { Release(); }
  std::string Path() const { return path_.string(); }
  void Release() { std::filesystem::remove(path_); }

 private:
  std::filesystem::path path_;
};

// Waits until the window, past a held start, shows something else than
// `idle` (the button's "Wait" and its bar of progress) and answers the window
// manager; returns that frame, empty when it never does.
std::vector<std::uint8_t> HeldFrame(WindowProbe& probe, const std::vector<std::uint8_t>& idle) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (probe.AnswersPing(5s)) {
      std::vector<std::uint8_t> pixels = probe.Pixels();
      if (!pixels.empty() && pixels != idle) return pixels;
    }
    std::this_thread::sleep_for(20ms);
  }
  return {};
}

TEST_F(Program, ALongSynthesisKeepsTheWindowAliveButTakesNoInput) {
  SynthesisHold hold;
  environment_.Set("SONAVEL_TEST_HOLD_SYNTHESIS", hold.Path());
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  Command program({SONAVEL_PROGRAM}, Command::InBackground{});
  const std::string window = MainWindowPastTheNotice();
  ASSERT_FALSE(window.empty());
  WindowProbe probe(window);
  const std::vector<std::uint8_t> idle = probe.Pixels();
  ASSERT_FALSE(idle.empty());
  x_.Keys(window, {"space"});

  // Held halfway: the window shows its progress and answers pings; File >
  // Exit typed meanwhile does nothing, and nothing sounds.
  ASSERT_FALSE(HeldFrame(probe, idle).empty())
      << "the window did not show progress while it computed";
  x_.Keys(window, {"alt+f", "e"});
  EXPECT_TRUE(probe.AnswersPing(10s)) << "the window did not answer while it computed";
  EXPECT_TRUE(program.Running()) << "input made during the synthesis was acted upon";
  EXPECT_EQ(CountSound(recorder.Recorded(), 0, recorder.Count()), 0U) << "sound before the end";

  // Released, the synthesis ends and the tone sounds; the keys typed during
  // it are gone for good.
  hold.Release();
  ASSERT_TRUE(recorder.WaitUntil(
      [](const MonitorRecorder::Samples& got) { return CountSound(got, 0, got.size()) > 0; }, 60s))
      << "the tone never sounded";
  EXPECT_TRUE(probe.AnswersPing(10s));
  EXPECT_TRUE(program.Running()) << "input made during the synthesis was acted upon";

  x_.Keys(window, {"alt+f", "e"});
  const std::optional<int> status = program.WaitFor(10s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(Program, ClosingTheWindowDuringALongSynthesisCancelsItAndEnds) {
  SynthesisHold hold;
  environment_.Set("SONAVEL_TEST_HOLD_SYNTHESIS", hold.Path());
  MonitorRecorder recorder(sound_, sound_.DefaultSink().name);
  Command program({SONAVEL_PROGRAM}, Command::InBackground{});
  const std::string window = MainWindowPastTheNotice();
  ASSERT_FALSE(window.empty());
  WindowProbe probe(window);
  const std::vector<std::uint8_t> idle = probe.Pixels();
  x_.Keys(window, {"space"});
  // Once the held synthesis shows its progress, the window manager asks to
  // close; the hold stays.
  ASSERT_FALSE(HeldFrame(probe, idle).empty()) << "no progress shown";
  probe.RequestClose();
  const std::optional<int> status = program.WaitFor(20s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(CountSound(recorder.Recorded(), 0, recorder.Count()), 0U) << "a cancelled tone sounded";
}

}  // namespace
}  // namespace sonavel::test
