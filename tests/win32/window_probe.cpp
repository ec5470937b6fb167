// Prints the windows shown on a desktop of Wine's, for the end-to-end tests
// on Linux: one line per visible top-level window, "window<TAB>title<TAB>class",
// then one per control in it, "control<TAB>class<TAB>text".
//   window_probe.exe DESKTOP

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);
  // One line each: line breaks in a text show as blanks.
  for (char& c : utf8)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return utf8;
}

void Print(const char* what, HWND window) {
  wchar_t type[128] = {};
  GetClassNameW(window, type, 128);
  // WM_GETTEXT, which reaches across processes, unlike GetWindowText.
  wchar_t text[1024] = {};
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, nullptr);
  if (std::string(what) == "window")
    std::printf("window\t%s\t%s\n", Utf8(text).c_str(), Utf8(type).c_str());
  else
    std::printf("control\t%s\t%s\n", Utf8(type).c_str(), Utf8(text).c_str());
}

BOOL CALLBACK Control(HWND control, LPARAM) {
  if (IsWindowVisible(control)) Print("control", control);
  return TRUE;
}

BOOL CALLBACK TopLevel(HWND window, LPARAM) {
  if (!IsWindowVisible(window)) return TRUE;
  Print("window", window);
  EnumChildWindows(window, Control, 0);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HDESK desktop = OpenDesktopW(argv[1], 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE);
  if (desktop == nullptr) {
    std::fprintf(stderr, "no desktop\n");
    return 1;
  }
  SetThreadDesktop(desktop);
  EnumDesktopWindows(desktop, TopLevel, 0);
  std::fflush(stdout);
  return 0;
}
