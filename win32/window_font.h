#pragma once

#include <windows.h>

namespace sonavel::win32 {

// The windows' font: MS Sans Serif, 11 pixels high (8 points at 96 dots per
// inch), or the system's stand-in for it. The caller deletes it.
HFONT MakeWindowFont();
// Gives every child of `window` the font.
void SetFontOfChildren(HWND window, HFONT font);
// The size `text` takes in `font`.
SIZE TextSize(HFONT font, const wchar_t* text);

}  // namespace sonavel::win32
