#pragma once

// Wave output: the bridge between a finished SignalBuffer and the device. The
// whole signal is queued as one buffer with one header, and the device itself
// repeats it when looping. One instance per process; user-interface thread only.

#include <string>
#include <vector>

#include "audio/wave_out.h"
#include "synthesis/signal_buffer.h"

namespace sonavel {

extern WAVEFORMATEX WaveFormat;
extern WAVEHDR WaveHeader;
extern HWAVEOUT WaveOutHandle;

// The output devices' names; a name's position is its device number.
std::vector<std::string> ListDevices();

// Opens device `deviceNumber` (-1: the default device), prepares the one header
// over `buffer` and queues it, looped for ever or played once. The buffer must
// stay unchanged until StopDevice has returned.
void PlayBuffer(int deviceNumber, const SignalBuffer& buffer, bool loop);

// True once the header is done: a one-shot buffer has played out, the device
// was reset, or the buffer could not be queued at all.
bool IsDone();

// Resets (silences at once), unprepares and closes the device.
void StopDevice();

}  // namespace sonavel
