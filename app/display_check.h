#pragma once

// Whether the program can open its window, decided before the toolkit starts:
// the toolkit aborts the process on a display it cannot reach.

#include <string>

namespace sonavel {

// Empty when a window can be opened. Otherwise the one line that says why not
// (no display set, or the X or Wayland display it would use cannot be
// reached) and where to turn for headless use.
std::string DisplayProblem();

}  // namespace sonavel
