#include "tests/support/wav_reader.h"

#include <sstream>
#include <stdexcept>

#include "tests/support/command.h"

namespace sonavel::test {
namespace {

// One line of header fields, then the frames as they are.
constexpr const char* kReader = R"(import sys, wave
with wave.open(sys.argv[1], 'rb') as w:
    print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), w.getcomptype())
    sys.stdout.flush()
    sys.stdout.buffer.write(w.readframes(w.getnframes()))
)";

}  // namespace

WavReading ReadWithPythonWave(const std::string& path) {
  const CommandOutput run = RunCommand({"python3", "-c", kReader, path});
  if (run.exitCode != 0) throw std::runtime_error("python3 wave rejects " + path + ": " + run.err);
  const std::size_t lineEnd = run.out.find('\n');
  if (lineEnd == std::string::npos) throw std::runtime_error("no header line from python3 wave");
  WavReading reading;
  std::istringstream fields(run.out.substr(0, lineEnd));
  fields >> reading.channels >> reading.sampleWidth >> reading.frameRate >> reading.frameCount >>
      reading.compression;
  reading.frames.assign(run.out.begin() + static_cast<std::ptrdiff_t>(lineEnd) + 1, run.out.end());
  return reading;
}

}  // namespace sonavel::test
