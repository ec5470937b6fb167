#pragma once

// Talks to a top-level window as a window manager would, over its own X
// connection: pings it, asks it to close, and reads its pixels.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace sonavel::test {

class WindowProbe {
 public:
  // `window`: the id as xdotool prints it. Throws std::runtime_error when the
  // X server (DISPLAY) cannot be reached.
  explicit WindowProbe(const std::string& window);
  ~WindowProbe();
  WindowProbe(const WindowProbe&) = delete;
  WindowProbe& operator=(const WindowProbe&) = delete;

  // Sends _NET_WM_PING and waits for the window's answer to the root window.
  bool AnswersPing(std::chrono::milliseconds timeout);
  // Sends WM_DELETE_WINDOW, as the close button of a frame does.
  void RequestClose();
  // The window's pixels now (empty when they cannot be read).
  std::vector<std::uint8_t> Pixels();

 private:
  std::uint32_t Atom(const char* name);

  xcb_connection_t* connection_;
  std::uint32_t window_;
  std::uint32_t root_;
  std::uint32_t timestamp_ = 1;
};

}  // namespace sonavel::test
