#pragma once

// Playing the signal from the command line, through the same wave output as
// the window.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/output_backend.h"
#include "cli/stream_play.h"
#include "signal/signal_buffer.h"
#include "signal/signal_definition.h"

namespace sonavel::cli {

// From here on, calls wait seconds for a sound server that does not answer at
// once (the window waits a tenth of a second).
void WaitForTheServer();

// True when no sound server runs: then ALSA plays instead. Throws Error "No
// sound output: the sound server does not answer" when one runs but stays
// silent for the start's wait.
bool NoSoundServer();

// The output devices as --list-devices shows them, the server's default
// first. Throws Error: "No sound output: no output devices found" when the
// server lists none, "No sound output: the sound server is not running"
// without a server, "... does not answer" when it stays silent.
std::vector<std::string> OutputDeviceNames();

// The device number of a --device value: its number or its exact name as
// --list-devices shows them, or the server's own name of it (a sink's name); -1, the server's
// default output, for none. When the server lists no devices at all, a named device cannot be
// found: that throws Error, rather than sounding on some other output. Throws UsageError for a
// device that is not listed.
int DeviceNumberOf(const std::optional<std::string>& device);

// Plays the buffer on the device: first, when the device runs at another rate
// than the signal, says so on standard error ("sonavel-cli: note: the output
// runs at 48000 Hz; the signal is resampled"); then once, returning within a
// few milliseconds of its end, or looped until SIGINT, SIGTERM or SIGHUP. Each
// of them fades the output out at once, and returns once the fade has
// sounded; the stream is closed on every path. Returns 0 when the signal
// played out or a loop was ended by a signal, and the number of a signal that
// cut a single play short. Throws Error when the output cannot start or fails
// while playing.
int Play(const SignalBuffer& buffer, int deviceNumber, bool loop, const PlayTick& tick = {});

// Plays the signal on the device as PlaySignal (stream_play.h) plays it on a
// stream, block by block where the output can, with the note, the stops,
// the end and the errors of Play.
int PlayOnDevice(const SignalDefinition& signal, const SignalFormat& format, int deviceNumber,
                 bool loop, const std::function<SignalBuffer()>& whole, const PlayTick& tick = {});

}  // namespace sonavel::cli
