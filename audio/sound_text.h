#pragma once

// A signal's format in the words of the output's messages.

#include <string>

#include "signal/signal_format.h"

namespace sonavel {

// "16-bit mono sound at 44100 Hz", "24-bit stereo sound at 96000 Hz",
// "32-bit float mono sound at 48000 Hz", "16-bit 6-channel sound at 8000 Hz".
std::string SoundOf(const SignalFormat& format);

}  // namespace sonavel
