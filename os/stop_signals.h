#pragma once

// The user's requests to stop a running program (Ctrl+C, or the system's
// request to end it), caught so that output can end cleanly.

namespace sonavel::os {

// From here on a stop request calls `onStop` (with 2 for Ctrl+C, 15 for a
// request to end, 1 when the terminal or console went away: SIGINT, SIGTERM,
// SIGHUP; Ctrl+C, Ctrl+Break and closing the console on Windows) instead of
// ending the process, whichever thread it reaches.
// `onStop` must only do what a signal handler may: store to a lock-free
// atomic.
void CatchStopSignals(void (*onStop)(int request));

// A write past the file-size limit then fails with a reason that is told,
// instead of the process being killed. Nothing to do where the system has no
// such signal.
void ReportFileSizeLimitAsWriteError();

}  // namespace sonavel::os
