// The real program as a screen reader meets it: over AT-SPI, on a private
// accessibility bus, with real key events in a real X server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/session_bus.h"
#include "tests/app/x_server.h"
#include "tests/support/command.h"
#include "tests/support/pulse_server.h"
#include "tests/support/scoped_environment.h"

namespace sonavel::test {
namespace {

using namespace std::chrono_literals;

// Wider than the closed device list, as real descriptions often are.
const std::string kLongDescription =
    "Ausgang Kopfh\xC3\xB6rer Digital S/PDIF \xE2\x80\x93 Wohnzimmer hinten, Verst\xC3\xA4rker "
    "Links";

// What the screen reader read at each "read" step: one line each, fields
// separated by tabs (see screen_reader.py).
std::vector<std::string> Read(const std::string& window, const std::vector<std::string>& steps) {
  std::vector<std::string> command{"/usr/bin/python3", SONAVEL_SCREEN_READER, "sonavel", window};
  command.insert(command.end(), steps.begin(), steps.end());
  const CommandOutput result = RunCommand(command, 120s);
  EXPECT_EQ(result.exitCode, 0) << "the screen reader could not read: " << result.err;
  std::vector<std::string> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

// Role, name, text, selected child: what a screen reader says of a list.
std::string List(const std::string& name, const std::string& shown) {
  return "combo box\t" + name + "\t" + shown + "\t" + shown;
}

// The fields of a reading that tell a list: up to its selected children.
std::string Spoken(const std::string& reading) {
  std::size_t end = 0;
  for (int field = 0; field < 4 && end != std::string::npos; ++field)
    end = reading.find('\t', field == 0 ? 0 : end + 1);
  return reading.substr(0, end);
}

TEST(ScreenReader, HearsEachListsLabelAndTheEntryItShowsAfterEveryChange) {
  ScopedEnvironment environment;
  environment.Set("QT_QPA_PLATFORM", "xcb");
  environment.Set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  XServer x;
  SessionBus bus;
  PulseServer sound({{{"long", kLongDescription}, {"short", "Sonavel Test Output"}}, 0});
  Command program({SONAVEL_PROGRAM}, Command::InBackground{});
  const std::string notice = x.WaitForWindow("sonavel", 60s);
  ASSERT_FALSE(notice.empty()) << "no start-up notice";
  x.Keys(notice, {"Return"});
  const std::string window = x.WaitForWindow("Sonavel", 30s);
  ASSERT_FALSE(window.empty()) << "no main window after the notice";

  // From On: Tab to Wave Form, Down, Down, Up; Tab to Wave Device, Down, Up.
  const std::vector<std::string> heard =
      Read(window, {"Tab", "Tab", "read", "Down", "read", "Down", "read", "Up", "read", "Tab",
                    "read", "Down", "read", "Up", "read"});
  const std::vector<std::string> expected = {
      List("Wave Form", "Sine"),
      List("Wave Form", "Square"),
      List("Wave Form", "Triangular"),
      List("Wave Form", "Square"),
      List("Wave Device", kLongDescription),
      List("Wave Device", "Sonavel Test Output"),
      List("Wave Device", kLongDescription),
  };
  ASSERT_EQ(heard.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(Spoken(heard[i]), expected[i]) << "reading " << i << ": " << heard[i];

  // An output added while the list has the focus: the list is filled anew,
  // its entries told whole as before. (Away and back, for a focus event.)
  sound.AddSink({"added", "Added Output"});
  const std::vector<std::string> again =
      Read(window, {"shift+Tab", "Tab", "read", "Down", "read", "Down", "read"});
  const std::vector<std::string> expectedAgain = {
      List("Wave Device", kLongDescription),
      List("Wave Device", "Sonavel Test Output"),
      List("Wave Device", "Added Output"),
  };
  ASSERT_EQ(again.size(), expectedAgain.size());
  for (std::size_t i = 0; i < expectedAgain.size(); ++i)
    EXPECT_EQ(Spoken(again[i]), expectedAgain[i]) << "reading " << i << ": " << again[i];

  // On to the Channel list below: Down, Down, Up.
  const std::vector<std::string> channel =
      Read(window, {"Tab", "read", "Down", "read", "Down", "read", "Up", "read"});
  const std::vector<std::string> expectedChannel = {
      List("Channel", "Both"),
      List("Channel", "Left"),
      List("Channel", "Right"),
      List("Channel", "Left"),
  };
  ASSERT_EQ(channel.size(), expectedChannel.size());
  for (std::size_t i = 0; i < expectedChannel.size(); ++i)
    EXPECT_EQ(Spoken(channel[i]), expectedChannel[i]) << "reading " << i << ": " << channel[i];
}

// At twice the scale a field's place is told in the desktop's pixels: within
// the window as the X server has it (which is twice its own size), and at
// least twice the height of a line.
TEST(ScreenReader, TellsPlacesInTheDesktopsPixelsAtTwiceTheScale) {
  ScopedEnvironment environment;
  environment.Set("QT_QPA_PLATFORM", "xcb");
  environment.Set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  environment.Set("QT_SCALE_FACTOR", "2");
  XServer x;
  SessionBus bus;
  PulseServer sound;
  Command program({SONAVEL_PROGRAM}, Command::InBackground{});
  const std::string notice = x.WaitForWindow("sonavel", 60s);
  ASSERT_FALSE(notice.empty()) << "no start-up notice";
  x.Keys(notice, {"Return"});
  const std::string window = x.WaitForWindow("Sonavel", 30s);
  ASSERT_FALSE(window.empty()) << "no main window after the notice";

  // Amplitude, the first field from On.
  const std::vector<std::string> heard = Read(window, {"Tab", "read"});
  ASSERT_EQ(heard.size(), 1u);
  const std::string place = heard[0].substr(heard[0].rfind('\t') + 1);
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_EQ(std::sscanf(place.c_str(), "%d,%d,%d,%d", &fx, &fy, &fw, &fh), 4) << heard[0];
  EXPECT_GE(fh, 2 * 15) << heard[0];
  const std::string geometry =
      RunCommand({"xdotool", "getwindowgeometry", "--shell", window}, 20s).out;
  int wx = -1, wy = -1, ww = -1, wh = -1;
  std::istringstream lines(geometry);
  for (std::string line; std::getline(lines, line);) {
    std::sscanf(line.c_str(), "X=%d", &wx);
    std::sscanf(line.c_str(), "Y=%d", &wy);
    std::sscanf(line.c_str(), "WIDTH=%d", &ww);
    std::sscanf(line.c_str(), "HEIGHT=%d", &wh);
  }
  ASSERT_GT(ww, 0) << geometry;
  EXPECT_GE(fx, wx) << place << " in " << geometry;
  EXPECT_GE(fy, wy) << place << " in " << geometry;
  EXPECT_LE(fx + fw, wx + ww) << place << " in " << geometry;
  EXPECT_LE(fy + fh, wy + wh) << place << " in " << geometry;
  // The window is twice its own size on the X server.
  EXPECT_GE(ww, 2 * 283) << geometry;
}

}  // namespace
}  // namespace sonavel::test
