// The real program as a screen reader's users meet it: Debian's orca on a
// private accessibility bus, real key events in a real X server, and what
// orca said read from its own log.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/orca.h"
#include "tests/app/session_bus.h"
#include "tests/app/x_server.h"
#include "tests/support/command.h"
#include "tests/support/pulse_server.h"
#include "tests/support/scoped_environment.h"

namespace sonavel::test {
namespace {

using namespace std::chrono_literals;

// The X server, the bus and orca, then the program past its notice.
class HeardByOrca : public ::testing::Test {
 protected:
  HeardByOrca() {
    environment_.Set("QT_QPA_PLATFORM", "xcb");
    environment_.Set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  }

  // Starts the program and returns its main window once the notice is
  // dismissed (empty, and the test failed, when either does not show).
  std::string Start() {
    program_.emplace(std::vector<std::string>{SONAVEL_PROGRAM}, Command::InBackground{});
    const std::string notice = x_.WaitForWindow("sonavel", 60s);
    if (notice.empty()) {
      ADD_FAILURE() << "no start-up notice among " << x_.WindowsTitled("sonavel").size()
                    << " windows titled so";
      return {};
    }
    x_.Keys(notice, {"Return"});
    const std::string window = x_.WaitForWindow("Sonavel", 30s);
    if (window.empty()) ADD_FAILURE() << "no main window after the notice";
    return window;
  }

  // The error box: the one window titled with the application title.
  std::string ErrorBox() { return x_.WaitForWindow("Sonavel ", 30s); }

  ScopedEnvironment environment_;
  XServer x_;
  SessionBus bus_;
  Orca orca_;
  std::optional<Command> program_;
};

class HeardWithSound : public HeardByOrca {
 protected:
  PulseServer sound_;
};

// Tab from On reaches Amplitude, Wave Form, Wave Device, Channel, the page
// tabs and Frequency.
TEST_F(HeardWithSound, FieldsAreReadWholeAndWordByWord) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty());
  x_.Keys(window, {"Tab"});
  EXPECT_TRUE(orca_.Hears("Amplitude")) << orca_.Said();
  x_.Keys(window, {"ctrl+a", "minus", "3", "7", "Tab"});
  EXPECT_TRUE(orca_.Hears("Wave Form")) << orca_.Said();
  x_.Keys(window, {"shift+Tab"});
  EXPECT_TRUE(orca_.Hears("Amplitude")) << orca_.Said();
  EXPECT_TRUE(orca_.Hears("-37")) << orca_.Said();
  EXPECT_TRUE(orca_.Hears("dB")) << orca_.Said();

  x_.Keys(window, {"Tab", "Tab", "Tab", "Tab", "Tab"});
  EXPECT_TRUE(orca_.Hears("Frequency")) << orca_.Said();
  EXPECT_TRUE(orca_.Hears("1000")) << orca_.Said();
  EXPECT_TRUE(orca_.Hears("Hz")) << orca_.Said();
  // Word by word from the end, back to the start and on to the end again.
  x_.Keys(window, {"End", "ctrl+Left"});
  EXPECT_TRUE(orca_.Hears("1000")) << orca_.Said();
  x_.Keys(window, {"ctrl+Right"});
  x_.Keys(window, {"shift+Tab"});
  EXPECT_TRUE(orca_.Hears("Constant Tone")) << orca_.Said() << "the program stopped answering";
}

TEST_F(HeardWithSound, TheButtonSaysOffAndOnAlsoWhenAOneShotEnds) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty());
  x_.Keys(window, {"space"});
  EXPECT_TRUE(orca_.Hears("Off")) << orca_.Said();
  x_.Keys(window, {"space"});
  EXPECT_TRUE(orca_.Hears("On")) << orca_.Said();

  // Loop off (on the Sweep page), a one-second sweep, back to On.
  x_.Keys(window, {"Tab", "Tab", "Tab", "Tab", "Tab", "Right"});
  EXPECT_TRUE(orca_.Hears("Sweep")) << orca_.Said();
  x_.Keys(window, {"Tab", "Tab", "Tab"});
  EXPECT_TRUE(orca_.Hears("Duration")) << orca_.Said();
  x_.Keys(window, {"ctrl+a", "1", "Tab", "space"});
  EXPECT_TRUE(orca_.Hears("not checked")) << orca_.Said();
  x_.Keys(window, {"Tab", "Tab"});
  EXPECT_TRUE(orca_.Hears("On push button")) << orca_.Said();
  x_.Keys(window, {"space"});
  EXPECT_TRUE(orca_.Hears("Off")) << orca_.Said();
  EXPECT_TRUE(orca_.Hears("On")) << orca_.Said() << "the end of the one-shot went unsaid";
}

TEST_F(HeardWithSound, EachNewListEntryIsSaid) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty());
  x_.Keys(window, {"Tab", "Tab"});
  EXPECT_TRUE(orca_.Hears("Wave Form")) << orca_.Said();
  EXPECT_TRUE(orca_.Hears("Sine")) << orca_.Said();
  for (const char* entry : {"Square", "Triangular"}) {
    x_.Keys(window, {"Down"});
    EXPECT_TRUE(orca_.Hears(entry)) << orca_.Said();
  }
  x_.Keys(window, {"Tab"});
  EXPECT_TRUE(orca_.Hears("Wave Device")) << orca_.Said();
  x_.Keys(window, {"Down"});
  EXPECT_TRUE(orca_.Hears(sound_.Sinks()[0].description)) << orca_.Said();
  x_.Keys(window, {"Tab"});
  EXPECT_TRUE(orca_.Hears("Channel")) << orca_.Said();
  for (const char* entry : {"Left", "Right"}) {
    x_.Keys(window, {"Down"});
    EXPECT_TRUE(orca_.Hears(entry)) << orca_.Said();
  }
}

// The box is said, and stays until OK: still there after a key's echo that
// orca says after the message.
void ExpectTheBoxStaysUntilOk(XServer& x, Orca& orca, const std::string& box) {
  x.Keys(box, {"shift"});
  EXPECT_TRUE(orca.Hears("left shift")) << orca.Said();
  EXPECT_EQ(x.WindowsTitled("Sonavel "), std::vector<std::string>{box}) << "the box went away";
  x.Keys(box, {"Return"});
  EXPECT_TRUE(x.WaitForNoWindow("Sonavel ", 30s)) << "OK did not close the box";
}

TEST_F(HeardWithSound, TheBoxOfAServerThatWentAwayIsSaidAndStaysUntilOk) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty());
  x_.Keys(window, {"space"});
  ASSERT_TRUE(orca_.Hears("Off")) << orca_.Said();
  sound_.Kill();
  EXPECT_TRUE(orca_.Hears("The sound stopped: the sound server went away.")) << orca_.Said();
  const std::string box = ErrorBox();
  ASSERT_FALSE(box.empty()) << "no error box";
  ExpectTheBoxStaysUntilOk(x_, orca_, box);
}

// The same under a window manager, which frames and focuses the box.
class HeardUnderAWindowManager : public HeardWithSound {
 protected:
  // The program starts once openbox manages the screen (it then names
  // itself on the root window).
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

TEST_F(HeardUnderAWindowManager, TheBoxOfAServerThatWentAwayStaysUntilOk) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty());
  x_.Keys(window, {"space"});
  ASSERT_TRUE(orca_.Hears("Off")) << orca_.Said();
  sound_.Kill();
  EXPECT_TRUE(orca_.Hears("The sound stopped: the sound server went away.")) << orca_.Said();
  const std::string box = ErrorBox();
  ASSERT_FALSE(box.empty()) << "no error box";
  ExpectTheBoxStaysUntilOk(x_, orca_, box);
}

// No sound server, and an ALSA that knows no device.
class HeardWithoutOutput : public HeardByOrca {
 protected:
  HeardWithoutOutput() {
    const std::string empty = std::filesystem::temp_directory_path() / "sonavel-no-alsa.conf";
    std::ofstream(empty).flush();
    environment_.Set("ALSA_CONFIG_PATH", empty);
  }
  NoPulseServer noSound_;
};

TEST_F(HeardWithoutOutput, EachBoxOfOnWithoutOutputIsSaidAndStaysUntilOk) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty());
  for (int press = 0; press < 2; ++press) {
    x_.Keys(window, {"space"});
    EXPECT_TRUE(orca_.Hears("No sound output")) << orca_.Said();
    const std::string box = ErrorBox();
    ASSERT_FALSE(box.empty()) << "no error box";
    ExpectTheBoxStaysUntilOk(x_, orca_, box);
  }
}

}  // namespace
}  // namespace sonavel::test
