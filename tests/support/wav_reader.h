#pragma once

// WAV files read back by an independent reader: Python's wave module.

#include <cstdint>
#include <string>
#include <vector>

namespace sonavel::test {

struct WavReading {
  int channels = 0;
  int sampleWidth = 0;  // bytes
  int frameRate = 0;
  long frameCount = 0;
  std::string compression;  // "NONE" for PCM
  std::vector<std::uint8_t> frames;
};

// Throws std::runtime_error, with the reader's message, when it rejects the file.
WavReading ReadWithPythonWave(const std::string& path);

}  // namespace sonavel::test
