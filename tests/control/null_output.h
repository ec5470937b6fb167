#pragma once

// An output for the generator's rules that plays nowhere: it keeps what it
// was given, and is done, fails or refuses when the test says.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/generator_output.h"
#include "signal/error.h"

namespace sonavel::test {

class NullOutput : public GeneratorOutput {
 public:
  struct Played {
    int device;
    std::vector<std::uint8_t> bytes;
    int channels;
    bool loop;
  };

  std::vector<OutputDevice> devices = {{"null.a", "Out A", 44100}, {"null.b", "Out B", 48000}};
  std::uint64_t changes = 0;
  // No sound server: a listing finds ALSA's outputs, and says so from then on.
  bool noServer = false;
  bool listedAlsas = false;
  // Set: Play throws this message.
  std::optional<std::string> refusal;
  // Set while playing: the output failed by itself.
  std::string failure;
  bool done = true;
  bool playing = false;
  std::vector<Played> played;
  int stops = 0;

  // A one-shot has played out.
  void PlayOut() { done = true; }

  std::vector<OutputDevice> ListDevices() override {
    listedAlsas = noServer;
    return devices;
  }
  std::vector<OutputDevice> KnownDevices() override {
    listedAlsas = noServer;
    return devices;
  }
  bool DevicesAreAlsas() override { return listedAlsas; }
  std::uint64_t DeviceChanges() override { return changes; }
  void Play(int device, const SignalBuffer& buffer, bool loop) override {
    if (refusal) throw Error(*refusal);
    played.push_back({device,
                      std::vector<std::uint8_t>(buffer.Data(), buffer.Data() + buffer.Size()),
                      buffer.Format().channels, loop});
    playing = true;
    done = buffer.Size() == 0;
  }
  bool IsDone() override { return done || !failure.empty(); }
  std::string Failure() override { return playing ? failure : std::string(); }
  void Stop() override {
    ++stops;
    playing = false;
    done = true;
    failure.clear();
  }
};

}  // namespace sonavel::test
