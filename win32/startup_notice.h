#pragma once

// The notice shown before any window exists: a caution about the level of a
// first tone.

#include <string>

namespace sonavel::win32 {

// The application's default title before start-up sets its own: the
// executable's file name without folder, cut at the first ".", its first
// letter as it is and the rest in lower case.
std::wstring DefaultApplicationTitle(const std::wstring& executablePath);

// Shows the notice, captioned with the default title of this executable, and
// waits until the user presses OK.
void ShowStartupNotice();

}  // namespace sonavel::win32
