#include "os/stop_signals.h"

#include <signal.h>

namespace sonavel::os {

void CatchStopSignals(void (*onStop)(int request)) {
  struct sigaction action {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void ReportFileSizeLimitAsWriteError() {
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace sonavel::os
