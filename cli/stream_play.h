#pragma once

// Playing the signal on an open stream of an output backend, until it has
// played out or the user asks for a stop.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "audio/output_backend.h"
#include "signal/signal_buffer.h"
#include "signal/signal_definition.h"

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

// The frames of one block when a signal plays block by block, and how many
// blocks are held at most: the one playing and those queued behind it.
inline constexpr std::int64_t kFramesPerPlayBlock = 1 << 17;
inline constexpr std::size_t kPlayBlocksHeld = 3;

// The samples a stream plays from: they must outlive the stream (declare it
// before the stream), which reads them until it is destroyed.
struct PlayedSamples {
  SignalBuffer whole;
  std::vector<SignalBuffer> blocks;
};

// Plays `signal` on `stream`: a looped one, or one the stream cannot take
// block by block (OutputStream::StreamsBlocks), from the whole buffer
// `whole` makes, as Play does; any other block by block, each made while the
// ones before play, so that memory holds kPlayBlocksHeld blocks whatever the
// signal's length. The samples are kept in `held`. `started` is called once
// the first sample is handed over. Returns as Play does; throws Error when
// the output fails, and the synthesis' errors (the output stopped first).
int PlaySignal(const SignalDefinition& signal, const SignalFormat& format, OutputStream& stream,
               bool loop, const std::function<SignalBuffer()>& whole, PlayedSamples& held,
               const PlayTick& tick = {}, const std::function<void()>& started = {});

}  // namespace sonavel::cli
