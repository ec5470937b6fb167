// sonavel-cli measure --backend alsa on a loopback made of alsa-lib's
// plugins (tests/support/alsa_devices.h): ALSA output into a private sound
// server's null sink, ALSA capture from its monitor. Every sample comes back
// (transparent, with a latency); a lowered volume gives its gain; and the
// inputs it lists and the failures it tells.

#include <gtest/gtest.h>
#include <pulse/volume.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/alsa_devices.h"
#include "tests/support/pulse_server.h"
#include "tests/support/test_directory.h"

namespace sonavel::test {
namespace {

class CliMeasureAlsaTest : public InTestDirectoryWithAlsaDevices {
 protected:
  // measure --backend alsa from `output` to `input`, then `more`.
  static CommandOutput Measure(const std::string& output, const std::string& input,
                               std::vector<std::string> more) {
    std::vector<std::string> arguments = {"measure", "--backend", "alsa", "-D",
                                          output,    "--input",   input};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunCli(arguments);
  }

  // The number after "key": in measure's JSON.
  static double Number(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    EXPECT_NE(at, std::string::npos) << key << " in " << json;
    return at == std::string::npos ? 0 : std::stod(json.substr(at + key.size() + 3));
  }

  PulseServer server_;
};

TEST_F(CliMeasureAlsaTest, ALoopbackOfAlsaDevicesIsTransparentWithALatency) {
  const CommandOutput json =
      Measure("sonavel_server", "sonavel_monitor", {"--json", "-f", "997", "-d", "1", "-l", "-6"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.err, "");
  EXPECT_NE(json.out.find("\"transparent\":true,\"first_difference\":null,\"gain_db\":0.00,"),
            std::string::npos)
      << json.out;
  const double latency = Number(json.out, "latency_ms");
  EXPECT_GT(latency, 0);
  EXPECT_NEAR(Number(json.out, "frequency_hz"), 997, 0.01);
  EXPECT_NEAR(Number(json.out, "peak_dbfs"), -6, 0.01);

  // A sweep's report, for people: every sample back, and a flat response.
  const CommandOutput sweep =
      Measure("sonavel_server", "sonavel_monitor", {"-s", "20:20000", "--log", "-d", "2"});
  ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
  EXPECT_EQ(sweep.out.rfind("measured sonavel_monitor\n  latency: ", 0), 0u) << sweep.out;
  EXPECT_NE(sweep.out.find("  transparent: yes\n  gain: 0.00 dB\n"), std::string::npos)
      << sweep.out;
}

// The sink's software volume scales every sample on the way: no longer
// transparent, and the gain is the volume's in dB.
TEST_F(CliMeasureAlsaTest, ALoweredVolumeOnTheWayGivesItsGain) {
  const CommandOutput pactl = RunCommand({"pactl", "set-sink-volume", "sonavel_test_a", "50%"});
  ASSERT_EQ(pactl.exitCode, 0) << pactl.err;
  const double expected = pa_sw_volume_to_dB(PA_VOLUME_NORM / 2);
  const CommandOutput run =
      Measure("sonavel_server", "sonavel_monitor", {"--json", "-f", "1000", "-d", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\"transparent\":false,\"first_difference\":"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("\"first_difference\":null"), std::string::npos) << run.out;
  EXPECT_NEAR(Number(run.out, "gain_db"), expected, 0.05) << run.out;
}

// --list-inputs lists ALSA's capture devices as --list-devices lists its
// outputs: by the names --input takes, `default` first.
TEST_F(CliMeasureAlsaTest, ListsAlsasInputsAsItsOutputsAreListed) {
  const CommandOutput run = RunCli({"measure", "--backend", "alsa", "--list-inputs"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("default\t", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nsonavel_monitor\tSonavel test server monitor\n"), std::string::npos)
      << run.out;
}

TEST_F(CliMeasureAlsaTest, FailuresAreToldOnOneLine) {
  struct Case {
    std::string output, input;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"sonavel_server", "sonavel_nowhere",
       "sonavel-cli: The input 'sonavel_nowhere' cannot be opened (No such file or directory)\n"},
      {"sonavel_server", "sonavel_float_stereo",
       "sonavel-cli: The input 'sonavel_float_stereo' cannot record 16-bit mono sound at 44100 "
       "Hz; it offers FLOAT_LE, FLOAT_BE, FLOAT64_LE or FLOAT64_BE, 2 channels, 1 to 4294967295 "
       "Hz\n"},
      {"hw:9", "sonavel_monitor",
       "sonavel-cli: No sound output: cannot open ALSA device 'hw:9' (No such file or "
       "directory)\n"},
      // The signal goes into a file; nothing reaches the sink's monitor.
      {"sonavel_file", "sonavel_monitor",
       "sonavel-cli: no sound of the signal arrived at sonavel_monitor\n"},
  };
  for (const Case& c : cases) {
    const CommandOutput run = Measure(c.output, c.input, {"-d", "0.5"});
    EXPECT_EQ(run.exitCode, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace sonavel::test
