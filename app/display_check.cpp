#include "app/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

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

// A Wayland display is a socket: an absolute path, or a name in the user's
// runtime folder.
bool WaylandAnswers(const std::string& display) {
  const std::string path =
      display.starts_with('/') ? display : Environment("XDG_RUNTIME_DIR") + "/" + display;
  sockaddr_un address{};
  if (path.front() != '/' || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

std::string CannotOpen(const std::string& displays) {
  return "sonavel: cannot open display " + displays + kHeadless;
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
  if (platform.starts_with("xcb") || (platform.empty() && wayland.empty())) {
    if (display.empty())
      return std::string("sonavel: no display to open a window on (DISPLAY is unset)") + kHeadless;
    if (!XServerAnswers(display)) return CannotOpen(display);
    return {};
  }
  if (platform.starts_with("wayland")) {
    // The toolkit's own default when WAYLAND_DISPLAY is unset.
    const std::string name = wayland.empty() ? "wayland-0" : wayland;
    if (!WaylandAnswers(name)) return CannotOpen(name);
    return {};
  }
  // Left to choose with a Wayland display set, the toolkit takes whichever
  // display works; it aborts only when neither does.
  if (platform.empty() && !WaylandAnswers(wayland) && (display.empty() || !XServerAnswers(display)))
    return CannotOpen(display.empty() ? wayland : display + " or " + wayland);
  return {};
}

}  // namespace sonavel
