#include "win32/unit2.h"

#include <string>

#include "app/version.h"
#include "win32/texts.h"
#include "win32/window_font.h"

namespace sonavel::win32 {
namespace {

constexpr wchar_t kClass[] = L"TAboutBox";
constexpr int kClientWidth = 193;
constexpr int kClientHeight = 195;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

HWND MakeStatic(HWND parent, const wchar_t* text, DWORD style, RECT place) {
  return CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                         place.right, place.bottom, parent, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

}  // namespace

TAboutBox::TAboutBox(HWND mainWindow, HICON icon) : mainWindow_(mainWindow) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = WindowProc;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  type.lpszClassName = kClass;
  RegisterClassExW(&type);

  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  AboutBox = CreateWindowExW(kExStyle, kClass, L"About", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                             frame.right - frame.left, frame.bottom - frame.top, mainWindow,
                             nullptr, GetModuleHandleW(nullptr), this);
  font_ = MakeWindowFont();

  // A raised panel inside a lowered one.
  Panel1 = MakeStatic(AboutBox, L"", SS_SUNKEN, {4, 8, 185, 149});
  MakeStatic(Panel1, L"", SS_ETCHEDFRAME, {1, 1, 183, 147});
  ProgramIcon = MakeStatic(Panel1, L"", SS_ICON | SS_REALSIZECONTROL, {12, 8, 33, 33});
  SendMessageW(ProgramIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  SetWindowPos(ProgramIcon, nullptr, 12, 8, 33, 33, SWP_NOZORDER);
  ProductName = MakeStatic(Panel1, L"Varimond", SS_LEFT, {56, 8, 101, 26});
  const std::wstring version =
      L"Version " + std::to_wstring(version::kMajor) + L"." + std::to_wstring(version::kMinor);
  Version = MakeStatic(Panel1, version.c_str(), SS_CENTER, {56, 36, 53, 13});
  const std::wstring copyright = L"\u00A9 2026 " + Wide(version::kProductName) + L" authors";
  Copyright = MakeStatic(Panel1, copyright.c_str(), SS_LEFT, {30, 52, 126, 13});
  Comments = MakeStatic(Panel1,
                        L"Free to use and to pass on unchanged, at your own risk. "
                        L"Other versions: see the project's home page.",
                        SS_LEFT, {24, 68, 133, 78});
  OKButton = CreateWindowExW(
      0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 164, 75, 25,
      AboutBox, reinterpret_cast<HMENU>(IDOK), GetModuleHandleW(nullptr), nullptr);
  SetFontOfChildren(AboutBox, font_);
  // A face wider than the one the box was laid out for: the centred version
  // widens about its centre rather than being cut.
  const int overflow = TextSize(font_, version.c_str()).cx - 53;
  if (overflow > 0)
    SetWindowPos(Version, nullptr, 56 - (overflow + 1) / 2, 36, 53 + 2 * ((overflow + 1) / 2), 13,
                 SWP_NOZORDER);
}

TAboutBox::~TAboutBox() {
  if (IsWindow(AboutBox)) DestroyWindow(AboutBox);
  DeleteObject(font_);
}

void TAboutBox::ShowOverMainWindow() {
  EnableWindow(mainWindow_, FALSE);
  if (!shownBefore_) {
    RECT box;
    GetWindowRect(AboutBox, &box);
    RECT screen;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    SetWindowPos(AboutBox, nullptr, screen.left + (screen.right - screen.left - width) / 2,
                 screen.top + (screen.bottom - screen.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    shownBefore_ = true;
  }
  ShowWindow(AboutBox, SW_SHOW);
  SetForegroundWindow(AboutBox);
  SetFocus(OKButton);
}

void TAboutBox::OKButtonClick() {
  // Enabled first, so the activation goes back to the main window.
  EnableWindow(mainWindow_, TRUE);
  ShowWindow(AboutBox, SW_HIDE);
  SetForegroundWindow(mainWindow_);
}

bool TAboutBox::TakesMessage(MSG& message) {
  if (!IsWindowVisible(AboutBox)) return false;
  return IsDialogMessageW(AboutBox, &message) != FALSE;
}

LRESULT CALLBACK TAboutBox::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* box = reinterpret_cast<TAboutBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      // Enter and the button give IDOK; Esc's IDCANCEL does nothing.
      if (LOWORD(w) == IDOK && box != nullptr) box->OKButtonClick();
      return 0;
    case WM_CLOSE:
      if (box != nullptr) box->OKButtonClick();
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

}  // namespace sonavel::win32
