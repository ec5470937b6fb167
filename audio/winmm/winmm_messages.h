#pragma once

// What the user is told when the waveform-audio output refuses.

#include <string>

#include "signal/signal_format.h"

namespace sonavel {

// " (<the system's text for `result`>)", or " (error <n>)" without one.
std::string WinmmReason(unsigned result);

// "No sound output: cannot open <device> (<reason>)", or, for a format the
// device refuses, "No sound output: <device> cannot play <sound>".
std::string WinmmOpenMessage(const std::string& device, const SignalFormat& format,
                             unsigned result);

}  // namespace sonavel
