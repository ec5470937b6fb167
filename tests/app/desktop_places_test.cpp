// Where the real program's objects are, as a magnifier or a screen reader's
// mouse review learns it over AT-SPI, checked against where the X server
// shows them: at 1x and at 2x scaling, every object of the main window.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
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

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
  bool operator<(const Box& other) const {
    return std::tie(x, y, width, height) < std::tie(other.x, other.y, other.width, other.height);
  }
  Box Moved(int dx, int dy) const { return {x + dx, y + dy, width, height}; }
  Box Scaled(int factor) const { return {x * factor, y * factor, width * factor, height * factor}; }
  bool Holds(const Box& inner) const {
    return inner.x >= x && inner.y >= y && inner.x + inner.width <= x + width &&
           inner.y + inner.height <= y + height;
  }
  bool HoldsPoint(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << box.x << "," << box.y << "," << box.width << "," << box.height;
}

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ',');) numbers.push_back(std::stoi(part));
  return numbers;
}

Box BoxOf(const std::string& text) {
  const std::vector<int> n = Numbers(text);
  return n.size() == 4 ? Box{n[0], n[1], n[2], n[3]} : Box{-1, -1, -1, -1};
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// One object as tests/app/places.py tells it.
struct Place {
  std::string path, role, name;
  Box screen, window;
  std::vector<int> positionOnScreen, positionInWindow, size;
  bool containsOnScreen = false, containsInWindow = false;
  std::string atCentreOnScreen, atCentreInWindow;
};

// A text's characters as places.py tells them.
struct TextPlaces {
  std::string path;
  std::vector<Box> characters;
  Box rangeOnScreen, rangeInWindow;
  std::vector<int> offsetsOnScreen, offsetsInWindow;
};

struct Reading {
  std::vector<Place> places;
  std::vector<TextPlaces> texts;
  std::string raw;

  const Place* At(const std::string& path) const {
    for (const Place& place : places)
      if (place.path == path) return &place;
    return nullptr;
  }
  const Place* Named(const std::string& role, const std::string& name) const {
    for (const Place& place : places)
      if (place.role == role && place.name == name) return &place;
    return nullptr;
  }
};

Reading ReadPlaces() {
  const CommandOutput result = RunCommand({"/usr/bin/python3", SONAVEL_PLACES, "sonavel"}, 120s);
  EXPECT_EQ(result.exitCode, 0) << "the places could not be read: " << result.err;
  Reading reading;
  reading.raw = result.out;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() == 7 && f[0] == "text") {
      TextPlaces text{f[1], {}, BoxOf(f[3]), BoxOf(f[4]), Numbers(f[5]), Numbers(f[6])};
      std::istringstream characters(f[2]);
      for (std::string box; characters >> box;) text.characters.push_back(BoxOf(box));
      reading.texts.push_back(text);
    } else if (f.size() == 12) {
      reading.places.push_back({f[0], f[1], f[2], BoxOf(f[3]), BoxOf(f[4]), Numbers(f[5]),
                                Numbers(f[6]), Numbers(f[7]), f[8] == "1", f[9] == "1", f[10],
                                f[11]});
    } else {
      ADD_FAILURE() << "not a line of places: " << line;
    }
  }
  return reading;
}

// Where X shows a window: "Absolute upper-left X/Y", "Width", "Height".
Box XGeometry(const std::string& window) {
  const std::string info = RunCommand({"xwininfo", "-id", window}, 20s).out;
  Box box{-1, -1, -1, -1};
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    std::sscanf(line.c_str(), " Absolute upper-left X: %d", &box.x);
    std::sscanf(line.c_str(), " Absolute upper-left Y: %d", &box.y);
    std::sscanf(line.c_str(), " Width: %d", &box.width);
    std::sscanf(line.c_str(), " Height: %d", &box.height);
  }
  return box;
}

// Every window of the X server where it shows on the screen: each line of
// "xwininfo -tree" ends in its size, its place in its parent and its place
// on the screen ("122x42+424+272  +654+466").
std::set<Box> XWindows() {
  const std::string tree = RunCommand({"xwininfo", "-root", "-tree"}, 20s).out;
  std::set<Box> windows;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.rfind("  +");
    if (at == std::string::npos) continue;
    const std::size_t sizeAt = line.rfind(' ', at - 1);
    Box box;
    int dx = 0, dy = 0;
    if (std::sscanf(line.c_str() + sizeAt + 1, "%dx%d%d%d  %d%d", &box.width, &box.height, &dx, &dy,
                    &box.x, &box.y) == 6)
      windows.insert(box);
  }
  return windows;
}

// Starts openbox and waits until it manages the screen (it then names itself
// on the root window).
bool StartWindowManager(std::optional<Command>& windowManager) {
  windowManager.emplace(std::vector<std::string>{"openbox"}, Command::InBackground{});
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 20s).out.find("window id") ==
         std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "openbox did not start";
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// What the desktop and the X server say of the program's windows at one
// moment. With every widget a native window of its own, the X server knows
// where each one shows.
struct Scene {
  std::string name;
  Reading reading;
  std::set<Box> xWindows;
};

// Reads the places until `ready` holds of them (the program draws a window
// or a page a moment after the keys that ask for it).
template <typename Ready>
Scene Look(const std::string& name, Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  Scene scene{name, ReadPlaces(), {}};
  while (!ready(scene.reading) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    scene.reading = ReadPlaces();
  }
  EXPECT_TRUE(ready(scene.reading)) << name << " did not show:\n" << scene.reading.raw;
  scene.xWindows = XWindows();
  return scene;
}

// Whether some object showing is `role` named `name`.
auto Showing(const std::string& role, const std::string& name) {
  return [role, name](const Reading& reading) { return reading.Named(role, name) != nullptr; };
}

// The program at one scale: its notice, the main window on each page, with
// a list open, with its File menu open, with the About box, and with an
// error box.
struct Shown {
  Box window;  // the main window, as X has it
  std::vector<Scene> scenes;
  const Scene* Main() const {
    for (const Scene& scene : scenes)
      if (scene.name == "the main window") return &scene;
    return nullptr;
  }
};

// How the program is scaled: the variable and its value (an X resource,
// Xft.dpi, is set on the X server); and whether a window manager frames the
// window, which the user then moves to a corner that is odd in the screen's
// pixels (half a pixel of the toolkit's).
struct Scaling {
  std::string variable, value;
  bool windowManager = false;
  std::string Name() const {
    return variable + "=" + value + (windowManager ? ", moved under a window manager" : "");
  }
};

Shown ShowAt(const Scaling& scaling) {
  ScopedEnvironment environment;
  environment.Set("QT_QPA_PLATFORM", "xcb");
  environment.Set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  if (!scaling.variable.starts_with("Xft.")) environment.Set(scaling.variable, scaling.value);
  environment.Set("QT_USE_NATIVE_WINDOWS", "1");
  XServer x;
  if (scaling.variable.starts_with("Xft.")) {
    RunCommand({"xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                scaling.variable + ":\t" + scaling.value + "\n"},
               20s);
  }
  std::optional<Command> windowManager;
  if (scaling.windowManager && !StartWindowManager(windowManager)) return {};
  SessionBus bus;
  PulseServer sound;
  Command program({SONAVEL_PROGRAM}, Command::InBackground{});
  Shown shown;
  const std::string notice = x.WaitForWindow("sonavel", 60s);
  if (notice.empty()) {
    ADD_FAILURE() << "no start-up notice";
    return shown;
  }
  shown.scenes.push_back(Look("the start-up notice", Showing("push button", "OK")));
  x.Keys(notice, {"Return"});
  const std::string window = x.WaitForWindow("Sonavel", 30s);
  if (window.empty()) {
    ADD_FAILURE() << "no main window after the notice";
    return shown;
  }
  if (scaling.windowManager) {
    const Box before = XGeometry(window);
    RunCommand({"xdotool", "windowmove", "--sync", window, "101", "77"}, 20s);
    const Box after = XGeometry(window);
    EXPECT_NE(after, before) << "the window did not move";
    EXPECT_TRUE(after.x % 2 == 1 || after.y % 2 == 1) << "not an odd corner: " << after;
  }
  shown.window = XGeometry(window);
  shown.scenes.push_back(Look("the main window", Showing("push button", "On")));
  // From On to the Wave Form list, open; then on to the page tabs, and the
  // Sweep page.
  x.Keys(window, {"Tab", "Tab", "alt+Down"});
  shown.scenes.push_back(Look("the Wave Form list open", [](const Reading& reading) {
    return std::any_of(reading.places.begin(), reading.places.end(), [](const Place& place) {
      return place.name == "Triangular" && place.role != "combo box";
    });
  }));
  x.Keys(window, {"Escape", "Tab", "Tab", "Tab", "Right"});
  shown.scenes.push_back(Look("the Sweep page", Showing("check box", "Logarithmic")));
  x.Keys(window, {"alt+f"});
  shown.scenes.push_back(Look("the File menu", Showing("menu item", "Exit")));
  x.Keys(window, {"Escape", "Escape"});
  x.Keys(window, {"alt+a"});
  const std::string about = x.WaitForWindow("About", 30s);
  EXPECT_FALSE(about.empty()) << "no About box";
  shown.scenes.push_back(Look("the About box", Showing("dialog", "About")));
  if (!about.empty()) x.Keys(about, {"Return"});
  EXPECT_TRUE(x.WaitForNoWindow("About", 30s));
  // On without a sound server: the error box.
  sound.Kill();
  x.Keys(window, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space"});
  const std::string box = x.WaitForWindow("Sonavel ", 30s);
  EXPECT_FALSE(box.empty()) << "no error box";
  shown.scenes.push_back(Look("the error box", [](const Reading& reading) {
    return std::any_of(reading.places.begin(), reading.places.end(), [](const Place& place) {
      return place.role == "alert" || place.role == "dialog";
    });
  }));
  return shown;
}

bool IsUnder(const std::string& path, const std::string& ancestor) {
  return path == ancestor || path.starts_with(ancestor + ".");
}

std::string ParentOf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(0, dot);
}

// Whether the object at `above` shows over the one at `below`: it is in a
// menu that is open, or it comes after it among the children of a parent
// they share, which the window draws later.
bool ShowsOver(const Reading& reading, const std::string& above, const std::string& below) {
  for (std::string path = above; !path.empty(); path = ParentOf(path)) {
    const Place* place = reading.At(path);
    if (place != nullptr && (place->role == "menu" || place->role == "popup menu")) return true;
  }
  std::istringstream a(above), b(below);
  std::string i, j;
  while (std::getline(a, i, '.') && std::getline(b, j, '.')) {
    if (i != j) return std::stoi(i) > std::stoi(j);
  }
  return false;
}

// The objects the toolkit draws inside a widget of its own, which have no
// window of their own to be checked against: the tabs, a menu's items and
// separators, a list's entries and a check box's part that takes a click.
bool HasOwnWindow(const Place& place) {
  for (const char* drawn : {"page tab", "menu item", "separator", "list item", "check box"})
    if (place.role == drawn) return false;
  return true;
}

// Every object is where X shows it, told alike by each call and in both
// kinds of coordinates (the window's being its top-level window's), and
// found again at its centre; each character of a field is where the caret
// goes before and after it. Returns how many fields it checked.
int ExpectTrue(const Scene& scene, const Box& mainWindow) {
  SCOPED_TRACE(scene.name);
  const Reading& reading = scene.reading;
  EXPECT_FALSE(reading.places.empty()) << reading.raw;
  for (const Place& place : reading.places) {
    SCOPED_TRACE(place.path + " " + place.role + " '" + place.name + "' at " +
                 (std::ostringstream() << place.screen).str());
    if (place.role == "frame" && place.name == "Sonavel") {
      EXPECT_EQ(place.screen, mainWindow);
    }
    if (HasOwnWindow(place)) {
      EXPECT_TRUE(scene.xWindows.contains(place.screen)) << "no window of X shows there";
    } else if (const Place* parent = reading.At(ParentOf(place.path))) {
      // A list's entries reach as wide as their texts, past a narrow list:
      // they start in it.
      if (place.role == "list item") {
        EXPECT_TRUE(parent->screen.HoldsPoint(place.screen.x, place.screen.y))
            << "outside " << parent->screen;
      } else {
        EXPECT_TRUE(parent->screen.Holds(place.screen)) << "outside " << parent->screen;
      }
    }
    const Place* top = reading.At(place.path.substr(0, place.path.find('.')));
    if (top == nullptr) {
      ADD_FAILURE() << "no window holds it";
      continue;
    }
    const int ox = top->screen.x, oy = top->screen.y;
    EXPECT_EQ(place.window, place.screen.Moved(-ox, -oy));
    EXPECT_EQ(place.positionOnScreen, (std::vector<int>{place.screen.x, place.screen.y}));
    EXPECT_EQ(place.positionInWindow, (std::vector<int>{place.window.x, place.window.y}));
    EXPECT_EQ(place.size, (std::vector<int>{place.screen.width, place.screen.height}));
    EXPECT_TRUE(place.containsOnScreen);
    EXPECT_TRUE(place.containsInWindow);
    // At its centre: itself, when nothing is inside it or over it; else
    // whatever shows there, where it shows (nothing, in a gap of a window).
    const bool leaf =
        std::none_of(reading.places.begin(), reading.places.end(), [&](const Place& other) {
          return other.path != place.path && IsUnder(other.path, place.path);
        });
    const int cx = place.screen.x + place.screen.width / 2;
    const int cy = place.screen.y + place.screen.height / 2;
    for (const std::string& found : {place.atCentreOnScreen, place.atCentreInWindow}) {
      if (leaf && !ShowsOver(reading, found, place.path)) {
        EXPECT_EQ(found, place.path);
      } else if (found != "none" || place.path.find('.') != std::string::npos) {
        const Place* there = reading.At(found);
        EXPECT_TRUE(there != nullptr && there->screen.HoldsPoint(cx, cy)) << "found " << found;
      }
    }
  }
  int fields = 0;
  for (const TextPlaces& text : reading.texts) {
    const Place* field = reading.At(text.path);
    EXPECT_NE(field, nullptr) << text.path;
    if (field == nullptr || field->role != "text") continue;  // a list's entry has no places
    ++fields;
    SCOPED_TRACE("the text of " + field->name);
    const Place* top = reading.At(text.path.substr(0, text.path.find('.')));
    Box range = text.characters.front();
    for (std::size_t i = 0; i < text.characters.size(); ++i) {
      const Box& character = text.characters[i];
      EXPECT_TRUE(field->screen.Holds(character)) << "character " << i << " at " << character;
      const int right = std::max(range.x + range.width, character.x + character.width);
      const int bottom = std::max(range.y + range.height, character.y + character.height);
      range.x = std::min(range.x, character.x);
      range.y = std::min(range.y, character.y);
      range.width = right - range.x;
      range.height = bottom - range.y;
    }
    EXPECT_EQ(text.rangeOnScreen, range);
    EXPECT_EQ(text.rangeInWindow, range.Moved(-top->screen.x, -top->screen.y));
    std::vector<int> expected;
    for (int i = 0; i < static_cast<int>(text.characters.size()); ++i) {
      expected.push_back(i);
      expected.push_back(i + 1);
    }
    EXPECT_EQ(text.offsetsOnScreen, expected);
    EXPECT_EQ(text.offsetsInWindow, expected);
  }
  return fields;
}

void ExpectTrue(const Shown& shown, const std::string& scaling) {
  SCOPED_TRACE(scaling);
  ASSERT_EQ(shown.scenes.size(), 7u);
  for (const Scene& scene : shown.scenes) {
    const int fields = ExpectTrue(scene, shown.window);
    if (&scene == shown.Main()) {
      EXPECT_EQ(fields, 2) << "Amplitude and Frequency";
    }
  }
}

TEST(DesktopPlaces, EveryObjectIsWhereItShowsAtOnceAndTwiceTheScale) {
  const Scaling single{"QT_SCALE_FACTOR", "1"};
  const Shown atOnce = ShowAt(single);
  ExpectTrue(atOnce, single.Name());
  for (const Scaling& doubled :
       {Scaling{"QT_SCALE_FACTOR", "2"}, Scaling{"QT_SCREEN_SCALE_FACTORS", "2", true},
        Scaling{"Xft.dpi", "192"}}) {
    const Shown atTwice = ShowAt(doubled);
    ExpectTrue(atTwice, doubled.Name());
    // The form at twice the scale is the same form, twice as large: so are
    // the places of the objects drawn inside a widget (the tabs, the menus'
    // items, a check box's part that takes a click), which X knows nothing
    // of, each in its parent. (A menu, a list's drop-down and the boxes are
    // windows of their own, placed anew, half a pixel apart at an odd
    // corner.)
    ASSERT_EQ(atTwice.scenes.size(), atOnce.scenes.size());
    for (std::size_t i = 0; i < atOnce.scenes.size(); ++i) {
      const Scene& once = atOnce.scenes[i];
      const Scene& twice = atTwice.scenes[i];
      if (once.name.ends_with(" box") || once.name.ends_with(" notice")) continue;
      SCOPED_TRACE(doubled.Name() + ", " + once.name);
      for (const Place& place : once.reading.places) {
        if (!IsUnder(place.path, "0")) continue;
        const Place* there = twice.reading.At(place.path);
        ASSERT_NE(there, nullptr) << place.path << " in\n" << twice.reading.raw;
        EXPECT_EQ(there->name, place.name);
        if (place.role == "menu" || place.role == "popup menu" || place.role == "list") continue;
        const Place* parent = once.reading.At(ParentOf(place.path));
        const Place* parentThere = twice.reading.At(ParentOf(place.path));
        // A window's own corner is placed anew.
        const Box in = parent != nullptr ? parent->screen : place.screen;
        const Box inThere = parentThere != nullptr ? parentThere->screen : there->screen;
        EXPECT_EQ(there->screen.Moved(-inThere.x, -inThere.y),
                  place.screen.Moved(-in.x, -in.y).Scaled(2))
            << place.path << " " << place.name;
      }
    }
  }
}

TEST(DesktopPlaces, OrcasMouseReviewNamesTheControlUnderThePointerAtTwiceTheScale) {
  const Shown atOnce = ShowAt({"QT_SCALE_FACTOR", "1"});
  struct Target {
    std::string role, name, said;
  };
  // A label, a tab drawn inside the tab bar, a field, and On, which had the
  // focus (and was said) at the start.
  const std::vector<Target> targets = {{"label", "Channel:", "Channel:"},
                                       {"page tab", "Sweep", "Sweep"},
                                       {"text", "Frequency", "Frequency"},
                                       {"push button", "On", "On"}};
  ScopedEnvironment environment;
  environment.Set("QT_QPA_PLATFORM", "xcb");
  environment.Set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  environment.Set("QT_SCALE_FACTOR", "2");
  XServer x;
  std::optional<Command> windowManager;
  ASSERT_TRUE(StartWindowManager(windowManager));
  SessionBus bus;
  PulseServer sound;
  Orca orca(/*mouseReview=*/true);
  Command program({SONAVEL_PROGRAM}, Command::InBackground{});
  const std::string notice = x.WaitForWindow("sonavel", 60s);
  ASSERT_FALSE(notice.empty()) << "no start-up notice";
  x.Keys(notice, {"Return"});
  const std::string window = x.WaitForWindow("Sonavel", 30s);
  ASSERT_FALSE(window.empty()) << "no main window after the notice";
  ASSERT_TRUE(orca.Hears("On")) << "the focus at the start\n" << orca.Said();
  const Box corner = XGeometry(window);
  for (const Target& target : targets) {
    ASSERT_NE(atOnce.Main(), nullptr);
    const Place* place = atOnce.Main()->reading.Named(target.role, target.name);
    ASSERT_NE(place, nullptr) << target.name << " in\n" << atOnce.Main()->reading.raw;
    const Box shows = place->window.Scaled(2).Moved(corner.x, corner.y);
    RunCommand({"xdotool", "mousemove", "--sync", std::to_string(shows.x + shows.width / 2),
                std::to_string(shows.y + shows.height / 2)},
               20s);
    EXPECT_TRUE(orca.Hears(target.said))
        << "the pointer over " << target.name << " at " << shows << "\n"
        << orca.Said();
  }
}

}  // namespace
}  // namespace sonavel::test
