// sonavel-cli on many channels: a map's channels and a walk through them,
// written and played on a six-channel sink of a private sound server, each
// channel's name told on standard error as its turn begins; and a long
// signal played block by block in a few blocks of memory.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "signal/channel_map.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/monitor_recorder.h"
#include "tests/support/pulse_server.h"
#include "tests/support/wait.h"

namespace sonavel::test {
namespace {

using std::chrono::milliseconds;

// The samples a definition gives, in its own format.
std::vector<std::uint8_t> Expected(const SignalDefinition& signal, const SignalFormat& format) {
  SignalBuffer buffer(format);
  GenerateSignal(signal, buffer);
  return {buffer.Data(), buffer.Data() + buffer.Size()};
}

SignalDefinition Walk(const char* map, std::int32_t samples, long double level) {
  SignalDefinition signal{ToneSource{1000, 1000}, samples, GainOf(level)};
  signal.Channels = ReadChannelMap(map);
  signal.Walk = true;
  return signal;
}

std::string TurnLines(const std::vector<std::string>& names) {
  std::string lines;
  for (std::size_t i = 0; i < names.size(); ++i)
    lines += "sonavel-cli: channel " + std::to_string(i + 1) + " of " +
             std::to_string(names.size()) + ": " + names[i] + "\n";
  return lines;
}

// Waits until the recording holds `expected` whole, and returns where it
// starts, in bytes; -1 when it does not within `timeout`.
std::ptrdiff_t Sounded(const MonitorRecorder& recorder, const std::vector<std::uint8_t>& expected,
                       std::chrono::steady_clock::duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t looked = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<std::uint8_t> got = recorder.RecordedBytes();
    if (got.size() >= expected.size() && got.size() > looked) {
      const auto at = std::search(got.begin(), got.end(), expected.begin(), expected.end());
      if (at != got.end()) return at - got.begin();
      looked = got.size();
    }
    recorder.WaitForBytes(got.size() + expected.size() / 8 + 1,
                          deadline - std::chrono::steady_clock::now());
  }
  return -1;
}

// Written, a walk is its turns one after the other, each channel named once,
// in order; a map without a walk sounds on all its channels at once.
TEST(CliChannels, AWalkWrittenNamesEachChannelOnceInOrder) {
  const SignalFormat format{48000, 6, SampleEncoding::kInteger24, 0x3F};
  const CommandOutput walk = RunCli({"-c", "5.1", "--walk", "-f", "1000", "-l", "-6", "-d", "0.1",
                                     "-r", "48000", "-b", "24", "-o", "-"});
  EXPECT_EQ(walk.exitCode, 0);
  EXPECT_EQ(walk.err, TurnLines({"FL", "FR", "FC", "LFE", "BL", "BR"}));
  EXPECT_TRUE(std::vector<std::uint8_t>(walk.out.begin(), walk.out.end()) ==
              Expected(Walk("5.1", 4800, -6), format));

  SignalDefinition all = Walk("FL,FR,LFE", 4800, -6);
  all.Walk = false;
  const CommandOutput together =
      RunCli({"-c", "FL,FR,LFE", "-f", "1000", "-l", "-6", "-d", "0.1", "-r", "48000", "-o", "-"});
  EXPECT_EQ(together.exitCode, 0);
  EXPECT_EQ(together.err, "");
  EXPECT_TRUE(std::vector<std::uint8_t>(together.out.begin(), together.out.end()) ==
              Expected(all, SignalFormat{48000, 3, SampleEncoding::kInteger16, 0xB}));
}

constexpr const char* kSevenOne =
    "front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right";

class CliChannelsSound : public ::testing::Test {
 protected:
  CliChannelsSound()
      : server_(PulseServerOptions{
            {{"sonavel_test_six", "Sonavel Six Channels", 48000, "s16le", 6, false,
              "front-left,front-right,front-center,lfe,rear-left,"
              "rear-right"},
             {"sonavel_test_eight", "Sonavel Eight Channels", 96000, "s32le", 8, false, kSevenOne}},
            0}) {}
  PulseServer server_;
};

// Six channels on a six-channel sink, every sample on its speaker: the walk
// sounds on each in turn, bit for bit, and names each as its turn begins.
TEST_F(CliChannelsSound, AWalkPlaysOnEachOfSixSpeakersInTurn) {
  const SignalFormat format{48000, 6, SampleEncoding::kInteger16, 0x3F};
  MonitorRecorder recorder(server_, "sonavel_test_six", pa_sample_spec{PA_SAMPLE_S16LE, 48000, 6});
  const std::vector<std::uint8_t> expected = Expected(Walk("5.1", 9600, -6), format);
  const CommandOutput run =
      RunCommand({SONAVEL_CLI, "-c", "5.1", "--walk", "-f", "1000", "-l", "-6", "-d", "0.2", "-r",
                  "48000", "-D", "Sonavel Six Channels"},
                 kPatience * 4);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, TurnLines({"FL", "FR", "FC", "LFE", "BL", "BR"}));
  const std::ptrdiff_t at = Sounded(recorder, expected, kPatience);
  ASSERT_GE(at, 0) << "the walk did not sound whole on its speakers";
  EXPECT_EQ(at % format.BytesPerFrame(), 0) << "the frames are shifted";
}

// The peak of memory the process has used, from the system's count.
std::size_t PeakMemory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// 800 s of eight channels of 32 bits at 96 kHz are 2.4 GB, more than one
// buffer holds: played block by block, they start at once and use a few
// blocks of memory; the blocks follow each other exactly, and a stop ends it.
TEST_F(CliChannelsSound, ALongSignalPlaysBlockByBlockInLittleMemory) {
  const SignalFormat format{96000, 8, SampleEncoding::kInteger32, 0x63F};
  ASSERT_GT(800 * format.BytesPerSecond(), static_cast<std::int64_t>(SignalBuffer::kMaxSize));
  MonitorRecorder recorder(server_, "sonavel_test_eight", pa_sample_spec{PA_SAMPLE_S32LE, 96000, 8},
                           kSevenOne);
  SignalDefinition signal{ToneSource{20, 20000}, 800 * 96000, GainOf(-6)};
  signal.Channels = ReadChannelMap("7.1");
  // The first four blocks and more (1 << 17 frames each), as the synthesis
  // makes them.
  SignalBuffer start(format);
  GenerateSamples(signal, 1, 4 * (1 << 17) + 1000, start);
  const std::vector<std::uint8_t> expected(start.Data(), start.Data() + start.Size());
  Command cli({SONAVEL_CLI, "-s", "20:20000", "-l", "-6", "-d", "800", "-r", "96000", "-b", "32",
               "-c", "7.1", "-D", "Sonavel Eight Channels"});
  const std::ptrdiff_t at = Sounded(recorder, expected, kPatience * 4);
  const std::size_t peak = PeakMemory(cli.Pid());
  RecordProperty("peak_mib", static_cast<int>(peak >> 20));
  EXPECT_LT(peak, std::size_t{256} << 20);
  ASSERT_EQ(kill(cli.Pid(), SIGINT), 0);
  const CommandOutput run = cli.Finish(kPatience);
  EXPECT_EQ(run.exitCode, 128 + SIGINT);
  EXPECT_EQ(run.err, "");
  ASSERT_GE(at, 0) << "the blocks did not follow each other exactly";
  EXPECT_EQ(at % format.BytesPerFrame(), 0) << "the frames are shifted";
}

}  // namespace
}  // namespace sonavel::test
