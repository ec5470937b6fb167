#include "app/display_check.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace sonavel {
namespace {

constexpr char kHeadless[] = "; for headless use try sonavel-cli";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool XServerAnswers(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

}  // namespace

std::string DisplayProblem() {
  const std::string display = Environment("DISPLAY");
  const std::string wayland = Environment("WAYLAND_DISPLAY");
  const std::string platform = Environment("QT_QPA_PLATFORM");
  if (display.empty() && wayland.empty() && platform.empty())
    return std::string(
               "sonavel: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are "
               "unset)") +
           kHeadless;
  // The X server is what the toolkit connects to unless told otherwise or
  // given a Wayland display; anything else it reports itself.
  const bool usesX = platform.starts_with("xcb") || (platform.empty() && wayland.empty());
  if (usesX && display.empty())
    return std::string("sonavel: no display to open a window on (DISPLAY is unset)") + kHeadless;
  if (usesX && !XServerAnswers(display))
    return "sonavel: cannot open display " + display + kHeadless;
  return {};
}

}  // namespace sonavel
