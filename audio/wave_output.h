#pragma once

// Wave output: the bridge between a finished SignalBuffer and the device. The
// whole signal is queued as one buffer with one header, and the device itself
// repeats it when looping. One instance per process; user-interface thread only.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "synthesis/signal_buffer.h"

namespace sonavel {

// An output device as the sound server knows it.
struct OutputDevice {
  std::string name;         // the server's own name: the same while the device exists
  std::string description;  // what the user knows it by, whole (UTF-8)
  // The rate the device runs at now, in frames per second (0: not told): the
  // server resamples a signal at any other rate to it, unless it moves the
  // device to the signal's rate when it starts (see PlayingRate).
  int sampleRate = 0;
  bool operator==(const OutputDevice&) const = default;
};

// The output devices' names (descriptions): the server's default output
// first, then the others in the server's order. A name's position is its
// device number. Asks the server; empty when there is none.
std::vector<std::string> ListDevices();

// Empty when the latest ListDevices heard from the server (though it may have
// listed no devices); else why it did not: "No sound output: the sound
// server is not running" or "No sound output: the sound server does not
// answer".
std::string DeviceListFailure();

// How long calls wait for a server that does not answer, from now on: a tenth
// of a second unless set, so that a window is never held up; a command line
// may wait as long as its user would.
void SetServerPatience(std::chrono::milliseconds patience);

// The output devices as last heard from the server, in the same order,
// without asking it: never waits. Device numbers refer to this list from now
// on, as after ListDevices.
std::vector<OutputDevice> ListKnownDevices();

// "the output runs at 48000 Hz; the signal is resampled" when an output that
// runs at `outputRate` plays a signal at another `signalRate`; empty when the
// rates agree or the output's is not known (0).
std::string ResamplingNote(int outputRate, int signalRate);

// A count that moves whenever the devices change as last heard from the
// server: one added, removed or renamed, another default, the server gone or
// back. Poll it now and then (it also looks for a lost server); never waits.
std::uint64_t DeviceChanges();

// Opens device `deviceNumber` (-1: the server's default output), prepares the
// one header over `buffer` and queues it, looped for ever or played once. The
// buffer must stay unchanged until StopDevice has returned. An empty buffer
// plays nothing and is done at once. Throws Error, with the device closed,
// when the output cannot start: "No sound output: the sound server is not
// running", "The sound output '<name>' is no longer available", ...
void PlayBuffer(int deviceNumber, const SignalBuffer& buffer, bool loop);

// The rate the output PlayBuffer started runs at, with the signal on it, as
// the server told before the first sample went: the signal is resampled when
// it differs (see ResamplingNote). 0 when the server did not tell, or nothing
// plays.
int PlayingRate();

// True once the header is done: a one-shot buffer has played out, the device
// was stopped, or output failed (see OutputFailure).
bool IsDone();

// Empty while output plays (or has played out, or was stopped); once output
// failed by itself while playing (the server went away, the device was
// removed), the message that tells the user why.
std::string OutputFailure();

// Stops the device with a short fade (at once when it has played out),
// unprepares the header and closes the device; returns at once, while the
// fade plays on.
void StopDevice();

// Waits until the fade of the last stop has sounded (some milliseconds; at
// most the patience when the server does not answer). A process that ends
// after a stop calls this first: its end would cut the fade short.
void WaitForQuiet();

}  // namespace sonavel
