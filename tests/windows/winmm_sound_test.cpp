// sonavel-cli.exe playing through Windows' waveform-audio output, under Wine,
// into a private sound server whose sink's monitor is recorded: a single play
// sounds bit for bit; a loop runs seamlessly until Ctrl+C, which fades it out.
//
// Built on Linux (it records with libpulse) and run by the Windows build,
// which names the program and the Wine wrapper in SONAVEL_CLI_EXE and
// SONAVEL_WINE_RUN.

#include <gtest/gtest.h>
#include <signal.h>

#include <pulse/sample.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "signal/signal_format.h"
#include "tests/support/command.h"
#include "tests/support/pulse_server.h"
#include "tests/support/samples.h"
#include "tests/support/sound_checks.h"
#include "tests/support/wait.h"

namespace sonavel::test {
namespace {

std::string Required(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string(variable) + " must name the Windows build's program");
  return value;
}

std::vector<std::int16_t> Tone(int frequency, long double level, int seconds = 1) {
  SignalBuffer buffer;
  GenerateSignal({SourceOf(Waveform::kSine, frequency, frequency), seconds * 44100, GainOf(level)},
                 buffer);
  return SamplesOf(buffer.Data(), buffer.Size());
}

class WinmmSound : public ::testing::Test {
 protected:
  std::vector<std::string> Cli(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {wine_, exe_});
    return arguments;
  }

  // The waveOut device that plays into the server's sink `sink`: Wine lists
  // each by its description or name, cut to 31 characters; the order varies.
  std::string DeviceOf(const NullSink& sink) const {
    const CommandOutput list = RunCommand(Cli({"--list-devices"}), kPatience * 4);
    EXPECT_EQ(list.exitCode, 0) << list.err;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string name = line.substr(line.find('\t') + 1);
      if (name == sink.description.substr(0, 31) || name == sink.name.substr(0, 31)) return name;
    }
    ADD_FAILURE() << "no device for " << sink.name << " in:\n" << list.out;
    return "";
  }

  const std::string exe_ = Required("SONAVEL_CLI_EXE");
  const std::string wine_ = Required("SONAVEL_WINE_RUN");
  // Two mono sinks, the second the default, and one of each other format.
  PulseServer server_{
      PulseServerOptions{{{"sonavel_test_a", "Sonavel Test Output A"},
                          {"sonavel_test_b", "Sonavel Test Output B"},
                          {"sonavel_test_stereo", "Sonavel Test Stereo", 44100, "s16le", 2},
                          {"sonavel_test_24", "Sonavel Test 24-bit", 48000, "s24le", 1},
                          {"sonavel_test_float", "Sonavel Test Float", 96000, "float32le", 2}},
                         1}};
};

TEST_F(WinmmSound, ASinglePlaySoundsBitForBitOnTheChosenDevice) {
  const NullSink& sink = server_.Sinks()[0];  // not the default one
  const std::string device = DeviceOf(sink);
  ASSERT_FALSE(device.empty());
  MonitorRecorder recorder(server_, sink.name);
  const std::vector<std::int16_t> tone = Tone(997, -6);
  const CommandOutput played =
      RunCommand(Cli({"-f", "997", "-l", "-6", "-D", device}), kPatience * 4);
  EXPECT_EQ(played.exitCode, 0) << played.err;
  std::size_t end = 0;
  EXPECT_TRUE(Sounds(recorder, tone, tone.size(), 0, &end));
  EXPECT_TRUE(SilentAfter(recorder, end));
}

// A signal past the copy a stop fades in place, 800 s here, goes block by
// block: the first blocks, handed over one after the other while the ones
// before play, follow each other bit for bit until Ctrl+C.
TEST_F(WinmmSound, ASignalOfManyBlocksSoundsBitForBit) {
  const NullSink& sink = server_.Sinks()[0];
  const std::string device = DeviceOf(sink);
  ASSERT_FALSE(device.empty());
  MonitorRecorder recorder(server_, sink.name);
  SignalBuffer buffer;
  const SignalDefinition sweep{SourceOf(Waveform::kSine, 100, 10000), 800 * 44100, GainOf(-6)};
  GenerateSamples(sweep, 1, 3 * (1 << 17) + 4410, buffer);
  const std::vector<std::int16_t> start = SamplesOf(buffer.Data(), buffer.Size());
  Command cli(Cli({"-s", "100:10000", "-d", "800", "-l", "-6", "-D", device}));
  EXPECT_TRUE(Sounds(recorder, start, start.size()));
  ASSERT_EQ(kill(cli.Pid(), SIGINT), 0);
  const CommandOutput stopped = cli.Finish(kPatience * 4);
  EXPECT_EQ(stopped.exitCode, 128 + SIGINT) << stopped.err;
}

// Two channels, the other encodings and rates go as WAVE_FORMAT_EXTENSIBLE,
// bit for bit: the silent channel exact zeros, in its place.
TEST_F(WinmmSound, EveryFormatSoundsBitForBitOnADeviceOfThatFormat) {
  const struct {
    std::size_t sink;
    pa_sample_spec spec;
    SignalFormat format;
    ChannelMap channel;
    std::vector<std::string> arguments;
  } cases[] = {
      {2,
       {PA_SAMPLE_S16LE, 44100, 2},
       {44100, 2, SampleEncoding::kInteger16},
       ChannelMap::Left(),
       {"-c", "left"}},
      {3,
       {PA_SAMPLE_S24LE, 48000, 1},
       {48000, 1, SampleEncoding::kInteger24},
       ChannelMap::Mono(),
       {"-r", "48000", "-b", "24"}},
      {4,
       {PA_SAMPLE_FLOAT32LE, 96000, 2},
       {96000, 2, SampleEncoding::kFloat32},
       ChannelMap::Right(),
       {"-r", "96000", "-b", "float", "-c", "right"}},
  };
  for (const auto& c : cases) {
    const NullSink& sink = server_.Sinks()[c.sink];
    SCOPED_TRACE(sink.name);
    const std::string device = DeviceOf(sink);
    ASSERT_FALSE(device.empty());
    MonitorRecorder recorder(server_, sink.name, c.spec);
    SignalDefinition tone{SourceOf(Waveform::kSine, 1000, 1000), c.format.sampleRate, GainOf(-6)};
    tone.Channels = c.channel;
    SignalBuffer buffer(c.format);
    GenerateSignal(tone, buffer);
    std::vector<std::string> arguments = {"-f", "1000", "-l", "-6", "-D", device};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandOutput played = RunCommand(Cli(arguments), kPatience * 4);
    EXPECT_EQ(played.exitCode, 0) << played.err;
    ASSERT_TRUE(recorder.WaitForBytes(buffer.Size() + c.format.BytesPerSecond() / 4, kPatience));
    const std::vector<std::uint8_t> got = recorder.RecordedBytes();
    const auto at =
        std::search(got.begin(), got.end(), buffer.Data(), buffer.Data() + buffer.Size());
    ASSERT_NE(at, got.end()) << "the signal did not sound whole";
    EXPECT_EQ((at - got.begin()) % c.format.BytesPerFrame(), 0) << "the frames are shifted";
  }
}

// A device that is not listed, or a backend of Linux, is a command line that
// cannot be followed.
TEST_F(WinmmSound, ADeviceThatIsNotListedIsAUsageError) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"-f", "1000", "-D", "No Such Device"},
       "sonavel-cli: --device: 'No Such Device' is not a device from --list-devices"},
      {{"-f", "1000", "--backend", "alsa"},
       "sonavel-cli: --backend: not in this build, which plays through waveOut"},
      {{"--list-devices", "--backend", "pulse"},
       "sonavel-cli: --backend: not in this build, which plays through waveOut"},
  };
  for (const auto& c : cases) {
    const CommandOutput played = RunCommand(Cli(c.arguments), kPatience * 4);
    EXPECT_EQ(played.exitCode, 2) << c.message;
    std::string message = played.err;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.pop_back();
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(played.out, "");
  }
}

// From recorded sample `from` on the sound goes on from the tone into the
// fade and falls silent: no step larger than the tone's own and the fade's,
// and no silence before the last sound.
void ExpectFadedOut(const MonitorRecorder& recorder, const std::vector<std::int16_t>& tone,
                    std::size_t from) {
  ASSERT_TRUE(SilentAfter(recorder, recorder.Count()));
  int toneStep = 0;
  for (std::size_t i = 1; i < tone.size(); ++i)
    toneStep = std::max(toneStep, std::abs(tone[i] - tone[i - 1]));
  const MonitorRecorder::Samples got = recorder.Recorded();
  const std::size_t last = *LastSound(got);
  ASSERT_GT(last, from);
  int step = 0;
  std::size_t zeros = 0;
  std::size_t longestZeros = 0;
  for (std::size_t i = from; i <= last + 1; ++i) {
    step = std::max(step, std::abs(got[i] - got[i - 1]));
    zeros = got[i] == 0 && i <= last ? zeros + 1 : 0;
    longestZeros = std::max(longestZeros, zeros);
  }
  EXPECT_LE(step, toneStep + 983) << "a click: " << got[last] << " then silence";
  EXPECT_LE(longestZeros, 2u) << "a gap before the fade";
}

TEST_F(WinmmSound, ALoopIsSeamlessAndCtrlCFadesItOut) {
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  const std::vector<std::int16_t> tone = Tone(100, 0);
  // The default output (the wave mapper) plays into the default sink.
  Command cli(Cli({"--loop", "-f", "100", "-l", "0"}));
  // Three passes and more, each following the one before sample for sample.
  std::size_t end = 0;
  ASSERT_TRUE(Sounds(recorder, tone, 3 * tone.size() + tone.size() / 2, 0, &end));
  ASSERT_EQ(kill(cli.Pid(), SIGINT), 0);
  const CommandOutput stopped = cli.Finish(kPatience * 4);
  EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
  ExpectFadedOut(recorder, tone, end);
}

// Ctrl+C cuts a single play short with the same fade, and the exit status
// tells it was cut short.
TEST_F(WinmmSound, CtrlCFadesASinglePlayOutAndSaysSo) {
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  const std::vector<std::int16_t> tone = Tone(100, 0, 5);
  Command cli(Cli({"-f", "100", "-l", "0", "-d", "5"}));
  std::size_t end = 0;
  ASSERT_TRUE(Sounds(recorder, tone, tone.size() / 5, 0, &end));
  ASSERT_EQ(kill(cli.Pid(), SIGINT), 0);
  const CommandOutput stopped = cli.Finish(kPatience * 4);
  EXPECT_EQ(stopped.exitCode, 128 + SIGINT) << stopped.err;
  ExpectFadedOut(recorder, tone, end);
}

}  // namespace
}  // namespace sonavel::test
