#pragma once

// A stream in PipeWire's own graph, for a server that is PipeWire: the
// stream's samples are made in the graph's step, by its data thread, so a
// stop is the next step's fade (4 ms), heard within that step and the fade.
// Nothing lies queued at the server to be replaced, and a server that stalls
// stalls the graph with it: when it goes on, the stream goes on where it was,
// leaving no hole.
//
// Thread model: as OutputStream's. The samples are read on PipeWire's data
// thread; the caller's thread never waits for it but in the destructor, until
// the fade has sounded (one step and the fade; at most kQuietWait).

#include <chrono>
#include <memory>
#include <string>

#include "audio/output_backend.h"

namespace sonavel {

// What a stream tells when it stopped by itself, in the server backend's
// words (one definition of each, there).
struct StoppedMessages {
  std::string serverGone;    // the server went away
  std::string serverSilent;  // it stopped running the graph for kGraphSilence
  std::string outputGone;    // the output was removed
  std::string ended;         // the server ended the stream otherwise
};

// How long a playing stream waits for a graph that stopped running before it
// fails (StoppedMessages::serverSilent).
inline constexpr std::chrono::seconds kGraphSilence{5};

// A stream on the node PipeWire calls `nodeName` (empty: the default output,
// followed when it changes; a named one plays there or nowhere) for samples
// in `format`, confirmed within `patience`; null when PipeWire cannot be
// reached on its own protocol or does not confirm the stream, so that the
// caller plays some other way.
std::unique_ptr<OutputStream> OpenPipeWireStream(const std::string& nodeName,
                                                 const SignalFormat& format,
                                                 StoppedMessages messages,
                                                 std::chrono::milliseconds patience);

}  // namespace sonavel
