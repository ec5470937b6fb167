/*
 * Registers a window class, creates one window of zero size from it and filters that window's
 * messages. The constructor hands `this` to CreateWindowExW so that the static procedure can find
 * its object again. Once a main window is set, close requests and activations are diverted to it;
 * until then the system's default handling applies.
 */
#include "win32/application_window.h"

#include "win32/texts.h"

namespace sonavel::win32 {
namespace {
constexpr wchar_t kClass[] = L"TApplication";
}

ApplicationWindow::ApplicationWindow(HICON icon) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = WindowProc;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hIcon = icon;
  type.hIconSm = icon;
  type.lpszClassName = kClass;
  RegisterClassExW(&type);
  // No size: nothing of it shows but its task-bar button.
  window_ = CreateWindowExW(0, kClass, kApplicationTitle,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                            nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

ApplicationWindow::~ApplicationWindow() {
  // With no main window set, the default handling of WM_CLOSE destroys the window, so the handle
  // may already be dead here.
  if (IsWindow(window_)) DestroyWindow(window_);
}

void ApplicationWindow::Show() {
  ShowWindow(window_, SW_SHOWNA);
}

LRESULT CALLBACK ApplicationWindow::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
  auto* self = reinterpret_cast<ApplicationWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE find no object stored yet, hence the null test.
  if (self != nullptr && self->main_ != nullptr) {
    // The system uses the low four bits of a WM_SYSCOMMAND code itself, so 0xF063 must still match
    // SC_CLOSE (0xF060).
    if (message == WM_CLOSE || (message == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE)) {
      PostMessageW(self->main_, WM_CLOSE, 0, 0);
      return 0;
    }
    // Activated from the task bar: the main window (or the box over it) comes up.
    if (message == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE) {
      HWND popup = GetLastActivePopup(window);
      SetForegroundWindow(popup != window ? popup : self->main_);
      return 0;
    }
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace sonavel::win32
