// The real program's error boxes, as the user meets them in a real X server:
// each stays until its OK, however On was pressed and whatever the program
// does meanwhile inside the box's event loop (the rules' ticks among it).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/window_probe.h"
#include "tests/app/x_server.h"
#include "tests/support/command.h"
#include "tests/support/pulse_server.h"
#include "tests/support/scoped_environment.h"

namespace sonavel::test {
namespace {

using namespace std::chrono_literals;

// No sound server and an ALSA that knows no device: every On ends in the
// box "No sound output: ...".
class BoxWithoutOutput : public ::testing::Test {
 protected:
  BoxWithoutOutput() {
    environment_.Set("QT_QPA_PLATFORM", "xcb");
    const std::string empty = std::filesystem::temp_directory_path() / "sonavel-no-alsa.conf";
    std::ofstream(empty).flush();
    environment_.Set("ALSA_CONFIG_PATH", empty);
  }

  // Starts the program and returns its main window once the notice is
  // dismissed (empty, and the test failed, when either does not show).
  std::string Start() {
    program_.emplace(std::vector<std::string>{SONAVEL_PROGRAM}, Command::InBackground{});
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

  // Presses On with the mouse, Space or Enter, or holds Enter down past the
  // X server's delay before it repeats the key (660 ms), and expects the box
  // to stay until its OK, each way in turn.
  void ExpectEachBoxStaysUntilOk(const std::string& window, const std::vector<std::string>& ways) {
    for (const std::string& way : ways) {
      SCOPED_TRACE(way);
      if (way == "click") {
        // On, where the window lays it out under its menu bar.
        RunCommand({"xdotool", "mousemove", "--sync", "--window", window, "240", "165"}, 20s);
        RunCommand({"xdotool", "click", "1"}, 20s);
      } else if (way == "held Return") {
        RunCommand({"xdotool", "windowfocus", "--sync", window}, 20s);
        RunCommand({"xdotool", "keydown", "Return"}, 20s);
      } else {
        x_.Keys(window, {way});
      }
      const std::string box = x_.WaitForWindow("Sonavel ", 30s);
      if (way == "held Return") {
        std::this_thread::sleep_for(1500ms);
        RunCommand({"xdotool", "keyup", "Return"}, 20s);
      }
      ASSERT_FALSE(box.empty()) << "no error box";
      // Ticks of the rules run inside the box's loop meanwhile (at least
      // four tick periods pass); the box's answer to a ping, after them,
      // shows the program went on past them.
      std::this_thread::sleep_for(200ms);
      WindowProbe probe(box);
      EXPECT_TRUE(probe.AnswersPing(30s)) << "the program stopped answering";
      EXPECT_EQ(x_.WindowsTitled("Sonavel "), std::vector<std::string>{box}) << "the box went away";
      x_.Keys(box, {"Return"});
      ASSERT_TRUE(x_.WaitForNoWindow("Sonavel ", 30s)) << "OK did not close the box";
    }
  }

  ScopedEnvironment environment_;
  XServer x_;
  NoPulseServer noSound_;
  std::optional<Command> program_;
};

TEST_F(BoxWithoutOutput, StaysUntilOkHoweverOnIsPressed) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty());
  ExpectEachBoxStaysUntilOk(window, {"held Return", "space", "Return", "click"});
}

// The same under a window manager, which frames, places and focuses the box.
class BoxWithoutOutputUnderAWindowManager : public BoxWithoutOutput {
 protected:
  void SetUp() override {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 20s).out.find("window id") ==
           std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "openbox did not start";
      std::this_thread::sleep_for(50ms);
    }
  }
  Command windowManager_{{"openbox"}, Command::InBackground{}};
};

TEST_F(BoxWithoutOutputUnderAWindowManager, StaysUntilOkHoweverOnIsPressed) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty());
  ExpectEachBoxStaysUntilOk(window, {"held Return", "space", "Return", "click"});
}

}  // namespace
}  // namespace sonavel::test
