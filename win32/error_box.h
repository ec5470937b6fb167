#pragma once

// How the program reports an error: the system's message box, captioned with
// the application title, with the error icon, an OK button and the error's
// message.

#include <windows.h>

#include <string>

namespace sonavel::win32 {

// The message as the box shows it: a control character (a NUL included, tab
// excepted) shows as a blank, as in the field it came from; a full stop is
// appended when the last character sorts after "." (so "... integer value"
// ends with one, while a text ending in ".", ")" or a blank is left alone).
std::wstring ErrorBoxText(const std::string& message);

// Shows the modal error box over `owner` and returns when it is dismissed.
void ShowErrorBox(HWND owner, const std::string& message);

}  // namespace sonavel::win32
