// Start-up on Windows: the notice, the application's window, the generator
// window (the main window) and the hidden About box, then the message loop
// until the main window closes.

#include <windows.h>

#include "control/worker_synthesis.h"
#include "os/stop_signals.h"
#include "signal/runtime_math.h"
#include "win32/application_window.h"
#include "win32/message_loop.h"
#include "win32/startup_notice.h"
#include "win32/unit1.h"
#include "win32/unit2.h"
#include "win32/winmm_output.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The window's worker rounds like this thread.
  sonavel::x87::EnterSynthesisThread();
  // Past a file-size limit a save fails with "Stream write error" and leaves
  // the old file.
  sonavel::os::ReportFileSizeLimitAsWriteError();

  sonavel::win32::ShowStartupNotice();
  const HICON icon = LoadIconW(instance, L"MAINICON");
  sonavel::win32::ApplicationWindow application(icon);
  sonavel::win32::WinmmOutput output;
  sonavel::WorkerSynthesis synthesis;
  sonavel::win32::TGenerator generator(application.Handle(), output, synthesis);
  application.SetMainWindow(generator.Handle());
  sonavel::win32::TAboutBox aboutBox(generator.Handle(), icon);
  generator.OnAboutRequested([&aboutBox] { aboutBox.ShowOverMainWindow(); });

  application.Show();
  ShowWindow(generator.Handle(), show == SW_HIDE ? SW_SHOWNORMAL : show);
  SetForegroundWindow(generator.Handle());
  return sonavel::win32::RunMessageLoop(generator, aboutBox);
}
