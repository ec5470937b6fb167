#pragma once

// Playing the signal on an open stream of an output backend, until it has
// played out or the user asks for a stop.

#include <chrono>
#include <functional>

#include "audio/output_backend.h"
#include "signal/signal_buffer.h"

namespace sonavel::cli {

// From here on Ctrl+C, a request to end and a terminal that went away
// (os/stop_signals.h) ask for a stop with the fade instead of ending the
// process.
void CatchStopSignals();

// The signal of the stop asked for (2 for Ctrl+C, 15 for a request to end, 1
// for a terminal that went away), or 0 while none was.
int StopRequest();

// What is told while a signal plays: `tick` is called with the time since
// the start at every look at the output (the walk's names).
using PlayTick = std::function<void(std::chrono::steady_clock::duration)>;

// Waits, showing progress, until `done` holds (true) or a stop was asked
// (false).
bool AwaitEnd(const std::function<bool()>& done, const SignalBuffer& buffer, bool loop,
              const PlayTick& tick = {});

// Plays the buffer on the stream, once or looped until a stop is asked; the
// stream is stopped (with its fade) on every path, and heard to its end once
// destroyed. Returns 0 when the signal played out or a loop was ended, and
// the stop's signal when one cut a single play short. Throws Error when the
// output fails.
int Play(const SignalBuffer& buffer, OutputStream& stream, bool loop, const PlayTick& tick = {});

}  // namespace sonavel::cli
