#pragma once

// `sonavel-cli measure [SIGNAL OPTIONS] -D OUTPUT --input INPUT [--json]
// [--plot FILE]`: plays the signal and records what came back.

#include <string>

namespace sonavel::cli {

// True when the first argument chooses the measure command.
bool IsMeasureCommand(int argc, char* argv[]);

// Runs the command on its arguments, argv[0] being "measure", and returns
// what it prints: its help, the inputs, or the measurement. Throws
// UsageError for arguments that cannot be followed; Error when the output or
// the input cannot be opened, and "no sound of the signal arrived at
// <INPUT>" when nothing in the recording lines up with the signal.
std::string Measure(int argc, char* argv[]);

// The text of `sonavel-cli measure --help`.
extern const char* const kMeasureUsage;

}  // namespace sonavel::cli
