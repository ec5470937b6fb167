#pragma once

// Running sonavel-cli and working out what it should produce.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/support/command.h"

namespace sonavel::test {

inline CommandOutput RunCli(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), SONAVEL_CLI);
  return RunCommand(arguments);
}

// The bytes the synthesis gives for these parameters, computed here.
inline std::string SignalBytes(int waveform, int f0, int f1, int seconds, long double level) {
  SignalBuffer buffer;
  GenerateSignal({SourceOf(WaveformAt(waveform), f0, f1), seconds * 44100, GainOf(level)}, buffer);
  return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

// The "key=value" lines that the Python `script` prints for `json` (both
// written into `dir`, the script given the JSON file's path): JSON read back
// by an independent reader. A script that fails is a test failure.
inline std::map<std::string, std::string> ReadBackByPython(const std::filesystem::path& dir,
                                                           const char* script,
                                                           const std::string& json) {
  std::ofstream(dir / "read_back.json", std::ios::binary) << json;
  std::ofstream(dir / "read_back.py") << script;
  const CommandOutput python =
      RunCommand({"python3", (dir / "read_back.py").string(), (dir / "read_back.json").string()});
  EXPECT_EQ(python.exitCode, 0) << python.err << json;
  std::map<std::string, std::string> values;
  std::istringstream lines(python.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

}  // namespace sonavel::test
