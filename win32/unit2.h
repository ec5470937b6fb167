#pragma once

// Unit2 on Windows: the About box TAboutBox, a small window that shows the
// product's name and version while the main window is disabled. Made hidden
// at start-up and kept for the life of the program; shown without being
// modal, so a running tone keeps sounding. Enter presses OK; Esc does
// nothing; closing it in any way enables the main window again.

#include <windows.h>

namespace sonavel::win32 {

class TAboutBox {
 public:
  TAboutBox(HWND mainWindow, HICON icon);
  ~TAboutBox();
  TAboutBox(const TAboutBox&) = delete;
  TAboutBox& operator=(const TAboutBox&) = delete;

  // About on the main window's menu bar: disables the main window and shows
  // the box, centred on the screen the first time, where it was left since.
  void ShowOverMainWindow();
  // OK: enables the main window and hides the box.
  void OKButtonClick();
  // The message loop hands the box its messages first (Enter, Tab).
  bool TakesMessage(MSG& message);

  HWND AboutBox = nullptr;
  HWND Panel1 = nullptr;
  HWND ProgramIcon = nullptr;
  HWND ProductName = nullptr;
  HWND Version = nullptr;
  HWND Copyright = nullptr;
  HWND Comments = nullptr;
  HWND OKButton = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  HWND mainWindow_;
  HFONT font_ = nullptr;
  bool shownBefore_ = false;
};

}  // namespace sonavel::win32
