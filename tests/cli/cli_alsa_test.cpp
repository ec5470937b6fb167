// sonavel-cli playing through ALSA directly, on alsa-lib's own plugins
// (tests/support/alsa_devices.h): the device gets exactly the signal's
// samples.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "signal/channel_map.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/alsa_devices.h"
#include "tests/support/pulse_server.h"
#include "tests/support/samples.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_directory.h"
#include "tests/support/wait.h"

namespace sonavel::test {
namespace {

class CliAlsaTest : public InTestDirectoryWithAlsaDevices {};

std::vector<std::int16_t> SamplesOf(const std::string& bytes) {
  return test::SamplesOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST_F(CliAlsaTest, PlaysOnceExactlyTheSignalsSamples) {
  const CommandOutput run = RunCli({"--backend", "alsa", "-D", "sonavel_file", "-f", "1000"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(devices_->Played(), SamplesOf(SignalBytes(0, 1000, 1000, 1, 0)));
}

// Played once, a signal goes to the device block by block: 13 s of 5.1 at
// 48 kHz are five blocks, which follow each other exactly.
TEST_F(CliAlsaTest, ASignalOfManyBlocksPlaysExactly) {
  const CommandOutput run = RunCli({"--backend", "alsa", "-D", "sonavel_file", "-c", "5.1", "-s",
                                    "20:20000", "-l", "-3", "-d", "13", "-r", "48000"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  SignalDefinition sweep{ToneSource{20, 20000}, 13 * 48000, GainOf(-3)};
  sweep.Channels = ReadChannelMap("5.1");
  SignalBuffer expected(SignalFormat{48000, 6, SampleEncoding::kInteger16, 0x3F});
  GenerateSignal(sweep, expected);
  ASSERT_GT(expected.Size(), 4u * (1u << 17) * 12u);
  EXPECT_TRUE(devices_->PlayedRaw() ==
              std::vector<std::uint8_t>(expected.Data(), expected.Data() + expected.Size()));
}

TEST_F(CliAlsaTest, ALoopEndedBySigintIsTheSignalRepeatedThenTheFade) {
  const std::vector<std::int16_t> second = SamplesOf(SignalBytes(0, 1000, 1000, 1, 0));
  Command cli({SONAVEL_CLI, "--backend", "alsa", "-D", "sonavel_file", "-f", "1000", "--loop"});
  ASSERT_TRUE(PollUntil([&] { return devices_->PlayedBytes() >= 3 * 2 * second.size(); }));
  ASSERT_EQ(kill(cli.Pid(), SIGINT), 0);
  const CommandOutput run = cli.Finish(kPatience);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::int16_t> played = devices_->Played();
  ASSERT_GE(played.size(), 3 * second.size() + kFadeFrames);
  EXPECT_EQ(played, StoppedAt(second, 1, true, played.size() - kFadeFrames));
}

// `default` and the cards' devices, not the plugins beside them.
TEST_F(CliAlsaTest, ListsAlsaDevicesByNameDefaultFirst) {
  const CommandOutput run = RunCli({"--backend", "alsa", "--list-devices"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind("default\tDefault ALSA output\n", 0), 0u) << run.out;
  for (const char* plugin : {"\nsonavel_file\t", "\nlavrate\t", "\njack\t", "\npulse\t"})
    EXPECT_EQ(run.out.find(plugin), std::string::npos) << run.out;
}

// With no sound server ALSA plays by itself, saying so once; asked for by
// name, the server's absence is the failure it always was.
TEST_F(CliAlsaTest, WithoutSoundServerAlsaPlaysUnlessTheServerIsAskedFor) {
  NoPulseServer none;
  devices_->Configure("pcm.!default { type null }\n");  // one output ALSA can play on
  const CommandOutput play = RunCli({"-D", "sonavel_file", "-f", "1000"});
  EXPECT_EQ(play.exitCode, 0);
  EXPECT_EQ(play.err, "sonavel-cli: note: no sound server; playing through ALSA\n");
  EXPECT_EQ(devices_->Played(), SamplesOf(SignalBytes(0, 1000, 1000, 1, 0)));

  const CommandOutput list = RunCli({"--list-devices"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.err, "sonavel-cli: note: no sound server; listing the devices of ALSA\n");
  EXPECT_EQ(list.out.rfind("default\tDefault ALSA output\n", 0), 0u) << list.out;

  const std::string noServer = "sonavel-cli: No sound output: the sound server is not running\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--backend", "pulse", "-f", "440"},
        std::vector<std::string>{"--backend", "pulse", "--list-devices"},
        // A named device is never swapped for some other output.
        std::vector<std::string>{"--backend", "pulse", "-D", "0"}}) {
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments[2];
    EXPECT_EQ(run.err, noServer) << arguments[2];
    EXPECT_EQ(run.out, "") << arguments[2];
  }

  // With nothing ALSA can play on either (plugins alone), the server's
  // absence is what is told.
  const std::filesystem::path bare = dir_ / "plugins-alone";
  std::ofstream(bare) << "pcm.sonavel_rate { type rate slave.pcm \"null\" }\n";
  ScopedEnvironment alone;
  alone.Set("ALSA_CONFIG_PATH", bare.string());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-f", "440"}, std::vector<std::string>{"--list-devices"}}) {
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments[0];
    EXPECT_EQ(run.err, noServer) << arguments[0];
    EXPECT_EQ(run.out, "") << arguments[0];
  }
}

TEST_F(CliAlsaTest, FailuresAreToldOnOneLine) {
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* err;
  } cases[] = {
      {{"--backend", "alsa", "-D", "hw:9"},
       1,
       "sonavel-cli: No sound output: cannot open ALSA device 'hw:9' (No such file or "
       "directory)\n"},
      {{"--backend", "alsa", "-D", "sonavel_float_stereo"},
       1,
       "sonavel-cli: No sound output: the ALSA device 'sonavel_float_stereo' cannot play 16-bit "
       "mono sound at 44100 Hz; it offers FLOAT_LE, FLOAT_BE, FLOAT64_LE or FLOAT64_BE, 2 "
       "channels, 1 to 4294967295 Hz\n"},
      {{"--backend", "alsa", "-D", "sonavel_full", "--loop"},
       1,
       "sonavel-cli: The sound stopped: the ALSA device 'sonavel_full' failed (Input/output "
       "error)\n"},
      {{"--backend", "oss"}, 2, "sonavel-cli: --backend: 'oss' is not pulse or alsa\n"},
  };
  for (const auto& c : cases) {
    const CommandOutput run = RunCli(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
}  // namespace sonavel::test
