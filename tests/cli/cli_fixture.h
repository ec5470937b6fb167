#pragma once

// Running sonavel-cli and working out what it should produce.

#include <cstdint>
#include <string>
#include <vector>

#include "synthesis/gain.h"
#include "synthesis/generate_signal.h"
#include "tests/support/command.h"

namespace sonavel::test {

inline CommandOutput RunCli(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), SONAVEL_CLI);
  return RunCommand(arguments);
}

// The bytes the synthesis gives for these parameters, computed here.
inline std::string SignalBytes(int waveform, int f0, int f1, int seconds, long double level) {
  SignalBuffer buffer;
  GenerateSignal({f0, f1, seconds * 44100, WaveformAt(waveform), GainOf(level)}, buffer);
  return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

}  // namespace sonavel::test
