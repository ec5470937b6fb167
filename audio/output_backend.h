#pragma once

// The seam between the rest of the system and a way to sound: a backend lists
// its outputs and opens streams on them; a stream plays one buffer, once or
// looped, and stops with a short fade. Each backend lives in a folder of its
// own under audio/ and implements these two classes, nothing more.
//
// Errors are Error exceptions (signal/error.h) carrying the message the
// user sees, in the system's words, with the system's own reason in
// parentheses where there is one.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "signal/signal_format.h"

namespace sonavel {

// How much sound a stream keeps ahead at the output. kQuickStop: a few
// milliseconds, so that a stop is heard at once. kSteady: tens of
// milliseconds, for a signal that is played whole and never stopped midway (a
// measurement), so that a busy machine, or a server running its graph in
// small steps, leaves no gaps in it.
enum class Buffering { kQuickStop, kSteady };

// Whether a backend's sound server can be reached: it answers, none runs, or
// one runs but does not answer in the patience. A backend with no server
// always answers.
enum class ServerReach { kAnswers, kAbsent, kSilent };

// One output of a backend.
struct OutputInfo {
  std::string name;         // what Open takes: the server's or the system's own name for it
  std::string description;  // what the user knows it by, whole (UTF-8)
  // The rate the output runs at now, in frames per second (0: not told): a
  // signal at any other rate is resampled to it, unless the output moves to
  // the signal's rate when it starts (see OutputStream::OutputRate).
  int sampleRate = 0;
  bool operator==(const OutputInfo&) const = default;
};

// Sound on one output, from open to close. Owns the system's stream and
// releases it in its destructor, which first stops a buffer still playing
// (with the fade) and waits for that, a few milliseconds at most.
//
// Thread model: the members are called from one thread at a time (the
// owner's); none of them blocks. Done and Failure may be polled freely.
class OutputStream {
 public:
  virtual ~OutputStream() = default;

  // Starts playing `bytes`, whole frames of the stream's format (a trailing
  // partial frame is not played): once, or looped with every pass following
  // the one before with nothing left out, repeated or put between. Once per
  // stream. The bytes are not copied: they must stay alive and unchanged
  // until the stream is destroyed. Nothing to play is done at once.
  virtual void Write(std::span<const std::uint8_t> bytes, bool loop) = 0;

  // Playing a signal block by block, where the backend takes a signal of
  // `bytes` so as well as whole (StreamsBlocks), in place of Write, so that a signal of any length
  // needs a few blocks of memory: Queue hands over the next block, played after the ones before
  // with nothing left out or put between; `last` says no more follow, and
  // Done holds once it has played out. A block's bytes must stay alive and
  // unchanged until BlocksTaken counts it; then they may be used again.
  // Queued in time (while the block before plays), the blocks sound as one
  // buffer would.
  virtual bool StreamsBlocks(std::uint64_t /*bytes*/) const { return false; }
  virtual void Queue(std::span<const std::uint8_t> /*bytes*/, bool /*last*/) {}
  // The blocks queued so far that the stream no longer needs, from the first.
  virtual std::size_t BlocksTaken() const { return 0; }

  // Ends the sound: from (about) the sample the output is about to sound, a
  // 4 ms fade along half a cosine to silence, heard in full within 15 ms of
  // the call. Every sample before the fade is the buffer's. Returns at once;
  // Done follows once the fade has played. Does nothing once done.
  virtual void Stop() = 0;

  // True once the buffer has played out, a Stop's fade has played, or the
  // output failed.
  virtual bool Done() const = 0;

  // The rate the output runs at with this stream on it, as the system told
  // before the first sample went: the signal is resampled when it differs
  // from the stream's format. 0 when not told.
  virtual int OutputRate() const = 0;

  // Empty unless the output failed by itself while playing; then what the
  // user is told, e.g. "The sound stopped: ... (<the system's reason>)". A
  // system that stops taking sound for seconds while the stream plays is
  // such a failure: "The sound stopped: the sound server stopped answering".
  virtual std::string Failure() const = 0;
};

class OutputBackend {
 public:
  virtual ~OutputBackend() = default;

  // The outputs there are now, the default one first.
  virtual std::vector<OutputInfo> ListOutputs() = 0;

  // A stream on the output named `name` (as ListOutputs gives it; empty: the
  // backend's default output) for samples in `format` (interleaved,
  // little-endian, as a SignalBuffer holds them). Throws Error, with nothing
  // left open, when the output cannot be opened or cannot take the format.
  virtual std::unique_ptr<OutputStream> Open(const std::string& name,
                                             const SignalFormat& format) = 0;

  // What a backend over a sound server adds, which the window follows; the
  // defaults are a backend with no server, whose outputs are always there.

  // Whether ListOutputs can give an output that plays.
  virtual bool CanPlay() { return !ListOutputs().empty(); }

  // Why the latest ListOutputs heard nothing from the server (its list may
  // be empty though it answered).
  virtual ServerReach ListedReach() { return ServerReach::kAnswers; }

  // Whether the server can be reached now, connecting in the patience.
  virtual ServerReach ReachNow() { return ServerReach::kAnswers; }

  // Empty when the server can be reached now; else why not, as Open says it.
  virtual std::string Unavailable() { return {}; }

  // The outputs as last heard from the server, without asking it: never
  // waits. The numbers of ListedName refer to this list from now on.
  virtual std::vector<OutputInfo> KnownOutputs() { return ListOutputs(); }

  // The name of output `number` of the latest list (ListOutputs' or
  // KnownOutputs'); none when that list has no such output.
  virtual std::optional<std::string> ListedName(std::uint32_t /*number*/) { return {}; }

  // A count that moves whenever the outputs change as last heard from the
  // server: one added, removed or renamed, another default, the server gone
  // or back. Also looks for a lost server now and then; never waits.
  virtual std::uint64_t Changes() { return 0; }

  // How long calls wait for a server that does not answer, from now on.
  virtual void SetPatience(std::chrono::milliseconds /*patience*/) {}

  // Waits until the fade of every stopped stream has sounded (at most the
  // patience when the server does not answer), so that a process may end
  // without cutting it short.
  virtual void WaitForQuiet() {}
};

}  // namespace sonavel
