#pragma once

// Wave output: the bridge between a finished SignalBuffer and an output
// stream (audio/output_backend.h). The whole signal is handed over as one
// buffer, and the stream itself repeats it when looping. Devices are the
// sound server's outputs; with ALSA allowed (UseAlsaWithoutServer), ALSA's
// outputs while no sound server runs. One instance per process;
// user-interface thread only.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/output_backend.h"
#include "signal/signal_buffer.h"

namespace sonavel {

// An output device: `name` is the server's (or ALSA's) own name, the same
// while the device exists; `description` what the user knows it by;
// `sampleRate` the rate it runs at now (0: not told; see PlayingRate).
using OutputDevice = OutputInfo;

// From now on, while no sound server runs, the devices are ALSA's outputs
// and play goes through ALSA directly (a server that runs but does not
// answer is still a failure). Without this, no server means no devices.
void UseAlsaWithoutServer();

// True when the latest listing found the devices on ALSA, no sound server
// running.
bool DevicesAreAlsas();

// The output devices' names (descriptions): the server's default output
// first, then the others in the server's order. A name's position is its
// device number. Asks the server; empty when there is none (ALSA's outputs,
// `default` first, when allowed).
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

// Opens a stream on device `deviceNumber` of the latest list (-1: the default
// output), for the buffer's own format, and plays `buffer` on it, looped for
// ever or once. The buffer must stay unchanged until StopDevice has returned.
// An empty buffer plays nothing and is done at once. Throws Error, with
// nothing left open, when the output cannot start: "No sound output: the
// sound server is not running", "The sound output '<name>' is no longer
// available", "No sound output: there is no output number 7", ... The stream
// keeps `buffering` at the output (audio/output_backend.h).
void PlayBuffer(int deviceNumber, const SignalBuffer& buffer, bool loop,
                Buffering buffering = Buffering::kQuickStop);

// Opens the stream PlayBuffer would for samples in `format`, with nothing
// written to it yet, for a caller that plays block by block
// (OutputStream::StreamsBlocks) or writes its buffer itself; PlayingRate,
// IsDone, OutputFailure and StopDevice then speak of it. Throws as
// PlayBuffer does.
OutputStream& OpenDevice(int deviceNumber, const SignalFormat& format,
                         Buffering buffering = Buffering::kQuickStop);

// The rate the output PlayBuffer started runs at, with the signal on it, as
// the server told before the first sample went: the signal is resampled when
// it differs (see ResamplingNote). 0 when the server did not tell, or nothing
// plays.
int PlayingRate();

// True once the stream is done: a one-shot buffer has played out, the device
// was stopped, or output failed (see OutputFailure).
bool IsDone();

// Empty while output plays (or has played out, or was stopped); once output
// failed by itself while playing (the server went away, the device was
// removed), the message that tells the user why.
std::string OutputFailure();

// Stops the device with a short fade (at once when it has played out) and
// lets its stream go; returns within milliseconds: the sound server's fade
// plays on by itself, ALSA's has been handed to the device.
void StopDevice();

// Waits until the fade of the last stop has sounded (some milliseconds; at
// most the patience when the server does not answer). A process that ends
// after a stop calls this first: its end would cut the fade short.
void WaitForQuiet();

}  // namespace sonavel
