#pragma once

// The program's message loop: the About box's keys first, the user's input
// held back from the main window while it is held, Tab and Shift+Tab moved
// along the main window's tab order.

#include "win32/unit1.h"
#include "win32/unit2.h"

namespace sonavel::win32 {

// Returns the exit code once the main window has closed.
int RunMessageLoop(TGenerator& generator, TAboutBox& aboutBox);

// Handles `message` as the loop does before it is dispatched; true when it
// is taken (not to be dispatched).
bool PreTranslate(TGenerator& generator, TAboutBox* aboutBox, MSG& message);

}  // namespace sonavel::win32
