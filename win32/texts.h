#pragma once

// The program's texts are UTF-8; the window's controls take UTF-16.

#include <windows.h>

#include <string>

namespace sonavel::win32 {

// `text` in UTF-16 (bytes that are not UTF-8 are dropped).
std::wstring Wide(const std::string& text);
// `text` in UTF-8.
std::string Utf8(const std::wstring& text);
// What a control shows, in UTF-8.
std::string TextOf(HWND control);

// The application's title: the task-bar text and the caption of every message
// box once the program has started.
inline constexpr wchar_t kApplicationTitle[] = L"Sonavel ";
// The window's caption.
inline constexpr wchar_t kWindowCaption[] = L"Sonavel";

}  // namespace sonavel::win32
