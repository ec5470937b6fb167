#pragma once

// The impulse responses of a recording's channels, as a WAV file of 32-bit
// floats, one channel for each: a path's response to a click, for other
// tools (a convolution, an acoustic analysis) to take from here.

#include <optional>
#include <string>
#include <vector>

#include "analysis/sweep_response.h"

namespace sonavel::measurement {

// True for a name ending in ".wav", the only file an impulse response is
// written to.
bool IsImpulseName(const std::string& fileName);

// Writes each channel's SweepResponse::impulse at `rate` Hz into
// `fileName`, every channel placed by its own lags, so that the file's first
// sample is the earliest lag of any and the channels keep their timing to
// one another; a channel without a response (silent) is zeros. Saved whole,
// or what was at `fileName` stays as it was; throws FileError as
// SaveToSoundFile does.
void SaveImpulseResponses(const std::vector<std::optional<analysis::SweepResponse>>& channels,
                          int rate, const std::string& fileName);

}  // namespace sonavel::measurement
