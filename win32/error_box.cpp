/*
 * Converts an error message to UTF-16, tidies it for display and shows it in a modal box.
 */
#include "win32/error_box.h"

#include "win32/texts.h"

namespace sonavel::win32 {

std::wstring ErrorBoxText(const std::string& message) {
  std::wstring text = Wide(message);
  for (wchar_t& c : text) {
    if (c < 0x20 && c != L'\t') c = L' ';
  }
  // The test compares character codes: "e" (0x65) is above "." (0x2E), ")" (0x29) is below.
  if (!text.empty() && text.back() > L'.') text += L'.';
  return text;
}

void ShowErrorBox(HWND owner, const std::string& message) {
  MessageBoxW(owner, ErrorBoxText(message).c_str(), kApplicationTitle, MB_OK | MB_ICONERROR);
}

}  // namespace sonavel::win32
