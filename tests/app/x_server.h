#pragma once

// A private X server (Xvfb) for tests that drive the real program with real
// input events (xdotool, through the XTEST extension).

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/scoped_environment.h"

namespace sonavel::test {

class XServer {
 public:
  // Starts Xvfb on a free display and points DISPLAY at it until destroyed.
  // Throws std::runtime_error when it does not come up within 30 s.
  XServer();
  ~XServer();

  const std::string& Display() const { return display_; }

  // Visible top-level windows whose title is exactly `title`.
  std::vector<std::string> WindowsTitled(const std::string& title) const;
  // Waits until exactly one such window is visible and returns it; empty after
  // `timeout`.
  std::string WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) const;
  // Waits until no such window is visible.
  bool WaitForNoWindow(const std::string& title, std::chrono::milliseconds timeout) const;

  // Gives `window` the input focus, then types `keys` (xdotool key names, one
  // argument each, e.g. "Return", "alt+f") as real key events.
  void Keys(const std::string& window, const std::vector<std::string>& keys) const;

 private:
  std::unique_ptr<Command> xvfb_;
  std::string display_;
  ScopedEnvironment environment_;
};

}  // namespace sonavel::test
