#pragma once

// Whether a person watches the program's messages, and the line that shows
// them progress.

#include <cstddef>

namespace sonavel::os {

// True when standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

// Writes `size` bytes to standard error, as far as it takes them; a lost
// progress line is no failure.
void WriteToStandardError(const char* data, std::size_t size);

}  // namespace sonavel::os
