// sonavel-cli playing on a private sound server: the recording is the
// signal, sample for sample; a single play ends the program right after its
// last sample; a loop runs seamlessly until a signal stops it at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/pulse_server.h"
#include "tests/support/samples.h"
#include "tests/support/sound_checks.h"
#include "tests/support/wait.h"

namespace sonavel::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::vector<std::int16_t> SamplesOf(const std::string& bytes) {
  return test::SamplesOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

class CliSoundTest : public ::testing::Test {
 protected:
  PulseServer server_;
};

TEST_F(CliSoundTest, ListsTheDevicesTheDefaultFirst) {
  const CommandOutput run = RunCli({"--list-devices"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "0\tSonavel Test Output B\n1\tSonavel Test Output A\n");
  EXPECT_EQ(run.err, "");
}

// Played once on the default output: every sample, then the program ends by
// itself, and nothing sounds after the signal. (How soon it ends after the
// last sample is measured by bench/cli_play_bench, and the output's own
// done by bench/audio_bench's DoneLatency, not here: a busy machine may take
// its time.)
TEST_F(CliSoundTest, PlaysOnceAndEndsRightAfterTheLastSample) {
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  const std::vector<std::int16_t> signal = SamplesOf(SignalBytes(2, 441, 441, 1, -6));
  Command cli({SONAVEL_CLI, "-w", "triangular", "-f", "441", "-l", "-6"});
  const CommandOutput run = cli.Finish();
  const Clock::time_point ended = Clock::now();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  std::size_t end = 0;
  ASSERT_TRUE(Sounds(recorder, signal, signal.size(), 0, &end));
  // The last sample reached the sink by the time its piece of recording
  // arrived here; the program had ended by then or soon after.
  const auto late = std::chrono::duration_cast<milliseconds>(ended - recorder.ArrivalOf(end - 1));
  RecordProperty("ms_after_last_sample", static_cast<int>(late.count()));
  EXPECT_TRUE(SilentAfter(recorder, end));
}

// Looped on a device chosen by name or number: the passes follow each other
// without a gap until SIGINT, SIGTERM or SIGHUP silences the output, and the
// program then ends with status 0. A single play that a signal cuts short stops as
// fast and says so in its status.
TEST_F(CliSoundTest, ASignalStopsTheSoundAtOnce) {
  const struct {
    std::vector<std::string> arguments;
    int signal;
    int exitCode;
  } cases[] = {
      {{"--loop", "-D", "Sonavel Test Output A", "-w", "square", "-f", "1000", "-l", "-6"},
       SIGINT,
       0},
      {{"-p", "--loop", "-D", "1", "-w", "square", "-f", "1000", "-l", "-6"}, SIGTERM, 0},
      {{"--loop", "-D", "1", "-w", "square", "-f", "1000", "-l", "-6"}, SIGHUP, 0},
      {{"-D", "1", "-w", "square", "-f", "1000", "-l", "-6", "-d", "20"}, SIGINT, 128 + SIGINT},
      {{"-D", "1", "-w", "square", "-f", "1000", "-l", "-6", "-d", "20"}, SIGHUP, 128 + SIGHUP},
  };
  const std::vector<std::int16_t> second = SamplesOf(SignalBytes(1, 1000, 1000, 1, -6));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    MonitorRecorder recorder(server_, server_.Sinks()[0].name);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), SONAVEL_CLI);
    Command cli(arguments);
    // Two and a half passes of the one-second loop (or seconds of the long
    // tone, which are the same samples).
    ASSERT_TRUE(Sounds(recorder, second, second.size() * 5 / 2));
    const std::size_t stoppedAt = recorder.Count();
    ASSERT_EQ(kill(cli.Pid(), c.signal), 0);
    const CommandOutput run = cli.Finish(kPatience);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(SilentAfter(recorder, stoppedAt));
    EXPECT_EQ(RunCommand({"pactl", "list", "short", "sink-inputs"}).out, "")
        << "a stream was left on the server";
  }
}

// A terminal on standard error is told how far a play of seconds has got, on
// one line that is wiped at the end; a pipe is told nothing.
TEST_F(CliSoundTest, ProgressShowsOnATerminalOnly) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  const std::vector<std::string> play = {SONAVEL_CLI, "-f", "440", "-d", "3", "-l", "-40"};
  {
    Command cli(play, terminal);
    EXPECT_EQ(cli.Finish().exitCode, 0);
  }
  close(terminal);
  std::string shown;
  char chunk[4096];
  for (ssize_t got; (got = read(master, chunk, sizeof chunk)) > 0;)
    shown.append(chunk, static_cast<std::size_t>(got));
  close(master);
  EXPECT_NE(shown.find("\r\033[Ksonavel-cli: playing 1 of 3 s"), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;

  const CommandOutput piped = RunCommand(play);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");
}

TEST_F(CliSoundTest, ADeviceThatIsNotListedIsAUsageError) {
  const struct {
    const char* device;
    const char* shown;  // control characters escaped
  } cases[] = {
      {"2", "2"},
      {"Sonavel Test Output", "Sonavel Test Output"},
      // Not a sink's name either (sonavel_test_a is one, and plays there).
      {"sonavel_test", "sonavel_test"},
      {"-1", "-1"},
      {"Sonavel Test\nOutput A\x1b[0m", "Sonavel Test\\nOutput A\\x1b[0m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const CommandOutput run = RunCli({"-D", c.device});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "sonavel-cli: --device: '" + std::string(c.shown) +
                           "' is not a device from --list-devices\n");
  }
}

// A loop stopped by a signal (SIGINT, SIGTERM, SIGHUP) fades out, and the
// program ends only once the fade has sounded: the recording never steps by more than the tone
// itself does plus 3 % of full scale.
TEST_F(CliSoundTest, AStoppedLoopFadesOutBeforeTheProgramEnds) {
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  const std::vector<std::int16_t> tone = SamplesOf(SignalBytes(0, 100, 100, 1, 0));
  int toneStep = 0;
  for (std::size_t i = 1; i < tone.size(); ++i)
    toneStep = std::max(toneStep, std::abs(tone[i] - tone[i - 1]));
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGINT, SIGHUP};
  for (int stop = 0; stop < 5; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop) + " by signal " + std::to_string(signals[stop]));
    const std::size_t from = recorder.Count();
    Command cli({SONAVEL_CLI, "--loop", "-w", "sine", "-f", "100", "-l", "0"});
    ASSERT_TRUE(recorder.WaitUntil(
        [&](const auto& got) { return CountSound(got, from, got.size()) > 4410; }, kPatience));
    ASSERT_EQ(kill(cli.Pid(), signals[stop]), 0);
    EXPECT_EQ(cli.Finish(kPatience).exitCode, 0);
    ASSERT_TRUE(SilentAfter(recorder, recorder.Count()));
    const MonitorRecorder::Samples got = recorder.Recorded();
    const std::size_t last = *LastSound(got);
    int step = 0;
    for (std::size_t i = from + 1; i <= last + 1; ++i)
      step = std::max(step, std::abs(got[i] - got[i - 1]));
    EXPECT_LE(step, toneStep + 983) << "a click: " << got[last] << " then silence";
  }
}

// Whether process `pid` has a socket open: the sound server's connection.
bool HasSocket(pid_t pid) {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:"))
      return true;
  }
  return false;
}

// How a program that was to end by itself ended, for a failure's message: a
// program still running at the test's patience (killed then) is told apart
// from one that crashed.
std::string Ending(const CommandOutput& run) {
  if (run.signal == SIGKILL) return "still running after the patience";
  if (run.signal != 0) return std::string("killed by ") + strsignal(run.signal);
  return "exit " + std::to_string(run.exitCode);
}

// A one-second sweep at -20 dB, as the program makes it, once or looped: no
// stretch of it is like another, so a recording that lost or repeated some
// samples shows it.
const std::vector<std::string> kSweep = {"-s", "200:4000", "-d", "1", "-l", "-20"};

std::vector<std::int16_t> SweepSamples() {
  std::vector<std::string> arguments = kSweep;
  arguments.insert(arguments.end(), {"-o", "-"});
  return SamplesOf(RunCli(arguments).out);
}

// A server that stalls for a moment (150 ms, a second) is waited for, as a
// user at a terminal would wait: listing and playing both go through, and
// what plays is the whole signal.
TEST_F(CliSoundTest, AServerThatStallsForAMomentIsWaitedFor) {
  const std::vector<std::int16_t> sweep = SweepSamples();
  std::vector<std::string> play = {SONAVEL_CLI, "-D", "1"};
  play.insert(play.end(), kSweep.begin(), kSweep.end());
  for (const milliseconds stall : {milliseconds(150), milliseconds(1000)}) {
    SCOPED_TRACE(stall.count());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{SONAVEL_CLI, "--list-devices"}, play}) {
      MonitorRecorder recorder(server_, server_.Sinks()[0].name);
      server_.Pause();
      Command cli(arguments);
      std::this_thread::sleep_for(stall);
      server_.Resume();
      const CommandOutput run = cli.Finish(kPatience);
      EXPECT_EQ(run.exitCode, 0) << arguments[1];
      EXPECT_EQ(run.err, "") << arguments[1];
      if (arguments == play) {
        EXPECT_TRUE(Sounds(recorder, sweep, sweep.size()));
      }
    }
  }
}

// A stall of a second while a loop plays, of the server or of the program
// itself (a machine too busy to run it), is played through: the server holds
// more of the loop than plays in a second, so the recording holds every
// sample of the loop in order across the stall.
TEST_F(CliSoundTest, AStallMidStreamLeavesNoHole) {
  const std::vector<std::int16_t> sweep = SweepSamples();
  for (const bool ofTheServer : {true, false}) {
    SCOPED_TRACE(ofTheServer ? "the server stalls" : "the program stalls");
    MonitorRecorder recorder(server_, server_.Sinks()[0].name);
    std::vector<std::string> arguments = {SONAVEL_CLI, "--loop", "-D", "1"};
    arguments.insert(arguments.end(), kSweep.begin(), kSweep.end());
    Command cli(arguments);
    ASSERT_TRUE(Sounds(recorder, sweep, sweep.size() / 2));
    if (ofTheServer) {
      server_.Pause();
    } else {
      ASSERT_EQ(kill(cli.Pid(), SIGSTOP), 0);
    }
    std::this_thread::sleep_for(milliseconds(1000));
    if (ofTheServer) {
      server_.Resume();
    } else {
      ASSERT_EQ(kill(cli.Pid(), SIGCONT), 0);
    }
    // From the loop's first sample on, with nothing put between: half a
    // second before the stall, the stall, and two seconds after it.
    std::vector<std::int16_t> passes;
    for (int pass = 0; pass < 4; ++pass) passes.insert(passes.end(), sweep.begin(), sweep.end());
    passes.resize(sweep.size() * 7 / 2);
    // The sweep starts at a zero crossing: its first sound is a sample in.
    const std::size_t lead = *FirstSound(sweep);
    ASSERT_TRUE(recorder.WaitForCount(*FirstSound(recorder.Recorded()) + passes.size(), kPatience));
    const MonitorRecorder::Samples got = recorder.Recorded();
    EXPECT_EQ(Find(got, passes), *FirstSound(got) - lead)
        << "the loop did not sound whole across the stall";
    ASSERT_EQ(kill(cli.Pid(), SIGINT), 0);
    const CommandOutput run = cli.Finish(kPatience);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(recorder.Holes(), 0u);
  }
}

// A server that stops answering for longer than 5 s, at the start or while
// a loop plays, ends the program with status 1 and says so; it never waits
// for ever. (At the start, a server that answers again after 8 s finds the
// program gone: the start waits 5 s.)
TEST_F(CliSoundTest, AServerThatStopsAnsweringEndsTheProgramWithAMessage) {
  const std::vector<std::string> loop = {SONAVEL_CLI, "--loop", "-D", "1",
                                         "-f",        "440",    "-l", "-40"};
  {
    MonitorRecorder recorder(server_, server_.Sinks()[0].name);
    Command cli(loop);
    ASSERT_TRUE(recorder.WaitUntil(
        [&](const auto& got) { return CountSound(got, 0, got.size()) > 4410; }, kPatience));
    server_.Pause();
    const CommandOutput run = cli.Finish(kPatience);
    server_.Resume();
    EXPECT_EQ(run.exitCode, 1) << Ending(run);
    EXPECT_EQ(run.err, "sonavel-cli: The sound stopped: the sound server stopped answering\n");
  }
  server_.Pause();
  Command cli({SONAVEL_CLI, "-f", "440", "-l", "-40"});
  // The 8 s count from the program's connection to the server, however long
  // a busy machine takes to start it: its wait had begun by then.
  ASSERT_TRUE(PollUntil([&] { return HasSocket(cli.Pid()); }));
  cli.WaitFor(milliseconds(8000));
  server_.Resume();
  const CommandOutput run = cli.Finish(kPatience);
  EXPECT_EQ(run.exitCode, 1) << Ending(run);
  EXPECT_EQ(run.err, "sonavel-cli: No sound output: the sound server does not answer\n");
}

// A device whose sink runs at another rate than the signal resamples it: the
// program says so, once, as the sound starts. A sink in use (here: recorded)
// keeps its rate; an idle one that the server moves to the signal's rate
// resamples nothing, and then nothing is said, as at the signal's own rate.
TEST(CliResampling, AnOutputAtAnotherRateIsTold) {
  PulseServer server({{{"studio", "Studio Output", 48000},
                       {"plain", "Plain Output"},
                       {"follows", "Following Output", 96000}},
                      0});
  const std::vector<std::string> tone = {"-f", "1000", "-d", "1", "-l", "-40"};
  const auto play = [&](std::vector<std::string> device) {
    device.insert(device.end(), tone.begin(), tone.end());
    const CommandOutput run = RunCli(device);
    EXPECT_EQ(run.exitCode, 0);
    return run.err;
  };
  const std::string note =
      "sonavel-cli: note: the output runs at 48000 Hz; the signal is resampled\n";
  {
    // Recorded at its own rate, which it then keeps.
    MonitorRecorder busy(server, "studio", {PA_SAMPLE_S16LE, 48000, 1});
    EXPECT_EQ(play({}), note);
    EXPECT_EQ(play({"-D", "Studio Output"}), note);
  }
  MonitorRecorder recorder(server.Address(), "plain");
  EXPECT_EQ(play({"-D", "Plain Output"}), "");
  const std::vector<std::int16_t> signal = SamplesOf(SignalBytes(0, 1000, 1000, 1, -40));
  EXPECT_TRUE(Sounds(recorder, signal, signal.size()));
  EXPECT_EQ(play({"-D", "Following Output"}), "");
}

// A server that lists no outputs is told apart from no server at all.
TEST(CliWithoutOutputs, ListingSaysNoOutputDevicesFound) {
  PulseServer server;
  const std::vector<NullSink> sinks = server.Sinks();
  for (const NullSink& sink : sinks) server.RemoveSink(sink.name);
  const CommandOutput list = RunCli({"--list-devices"});
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_EQ(list.err, "sonavel-cli: No sound output: no output devices found\n");
}

}  // namespace
}  // namespace sonavel::test
