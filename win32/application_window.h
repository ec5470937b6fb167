#pragma once

// The application's own window: never seen itself, it carries the task-bar
// button, titled with the application title ("Sonavel " with its trailing
// blank), and owns the main window, whose caption stays "Sonavel". Close on
// the task-bar button closes the main window, even while the About box has
// it disabled.

#include <windows.h>

namespace sonavel::win32 {

class ApplicationWindow {
 public:
  explicit ApplicationWindow(HICON icon);
  ~ApplicationWindow();
  ApplicationWindow(const ApplicationWindow&) = delete;
  ApplicationWindow& operator=(const ApplicationWindow&) = delete;

  HWND Handle() const { return window_; }
  // The window a close is passed on to.
  void SetMainWindow(HWND main) { main_ = main; }
  // Puts the button on the task bar.
  void Show();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  HWND window_ = nullptr;
  HWND main_ = nullptr;
};

}  // namespace sonavel::win32
