#include "os/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace sonavel::os {
namespace {

std::atomic<void (*)(int)> stopHandler{nullptr};

// Called on a thread of its own for each console event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  void (*const onStop)(int) = stopHandler.load();
  if (onStop == nullptr) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
      onStop(2);
      return TRUE;
    case CTRL_BREAK_EVENT:
      onStop(15);
      return TRUE;
    case CTRL_CLOSE_EVENT:  // the console went away
      onStop(1);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void CatchStopSignals(void (*onStop)(int request)) {
  stopHandler.store(onStop);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ReportFileSizeLimitAsWriteError() {}

}  // namespace sonavel::os
