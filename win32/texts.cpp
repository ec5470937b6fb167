/*
 * Converts text between UTF-8 and UTF-16 and reads a control's text as UTF-8. Wide tries the
 * strict conversion first and falls back to a lenient one.
 */
#include "win32/texts.h"

#include <vector>

#include "os/win32/wide_text.h"

namespace sonavel::win32 {

std::wstring Wide(const std::string& text) {
  std::wstring wide;
  if (os::ToWide(text, wide)) return wide;
  // Not UTF-8: the bytes that form characters are kept, the others dropped.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // The explicit byte count means that the measured size includes no terminator.
  wide.assign(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Utf8(const std::wstring& text) {
  return os::FromWide(text);
}

std::string TextOf(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(control, text.data(), length + 1);
  // Reads up to the first NUL, so unused room at the end is left out.
  return Utf8(text.data());
}

}  // namespace sonavel::win32
