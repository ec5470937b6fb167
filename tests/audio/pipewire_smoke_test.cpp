// End to end on PipeWire with its PulseAudio service: the output list, a
// looped tone and its stop, checked from a recording that PipeWire's own
// recorder makes of the sink. The graph may resample and mix, so the sound is
// checked by its frequency and level, not byte for byte. Run by
// pipewire_smoke.sh, which starts a private PipeWire and makes the sink.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/wave_output.h"
#include "synthesis/gain.h"
#include "synthesis/generate_signal.h"
#include "tests/support/command.h"
#include "tests/support/samples.h"
#include "tests/support/wait.h"
#include "tests/support/wav_reader.h"

namespace sonavel {
namespace {

using namespace std::chrono_literals;

// The sink that pipewire_smoke.sh makes.
constexpr const char* kSink = "sonavel_smoke";
constexpr const char* kDescription = "Sonavel-Smoke-Output";

struct Measure {
  double hertz;
  double peak;  // of full scale, from the RMS
};

// Over `samples` of a tone of about 1 kHz: the frequency from the median
// period between rising zero crossings (placed between samples by linear
// interpolation), the level from the RMS. A crossing counts only where the
// tone is loud a quarter period on either side: a busy machine may let the
// stream fall silent for a moment, as the other sound tests allow, and such
// a gap then spoils one period, not the measure.
Measure MeasureTone(const std::vector<double>& samples) {
  constexpr std::size_t kQuarter = 11;  // samples in a quarter period at 1 kHz
  std::vector<double> rises;
  double sumSquares = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    sumSquares += samples[i] * samples[i];
    if (samples[i - 1] < 0 && samples[i] >= 0 && i > kQuarter && i + kQuarter < samples.size() &&
        samples[i - kQuarter] < -0.2 && samples[i + kQuarter] > 0.2) {
      rises.push_back(static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  std::vector<double> periods;
  for (std::size_t k = 1; k < rises.size(); ++k) periods.push_back(rises[k] - rises[k - 1]);
  double hertz = 0;
  if (!periods.empty()) {
    const auto middle = periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2);
    std::nth_element(periods.begin(), middle, periods.end());
    hertz = 44100.0 / *middle;
  }
  return {hertz, std::sqrt(2 * sumSquares / static_cast<double>(samples.size()))};
}

// How far pw-record's file has grown, and how many of its 16-bit samples so
// far are louder than -26 dB (the header's few bytes among them do not
// matter at these counts).
std::uintmax_t RecordedBytes(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::size_t LoudSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::size_t loud = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto value = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                 static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    if (std::abs(value) > 1638) ++loud;
  }
  return loud;
}

TEST(PipeWire, ListsPlaysALoopedToneAndStopsIt) {
  const std::vector<std::string> devices = ListDevices();
  ASSERT_FALSE(devices.empty()) << "no outputs on the PipeWire pulse service";
  EXPECT_EQ(devices.front(), kDescription) << "the default output comes first";

  const char* directory = std::getenv("SONAVEL_SMOKE_DIR");
  ASSERT_NE(directory, nullptr);
  const std::string path = std::string(directory) + "/recording.wav";
  // PipeWire's recorder on the sink's monitor, as 44100 Hz 16-bit mono.
  test::Command recording({"pw-record", "-P", "{ stream.capture.sink=true }", "--target", kSink,
                           "--rate", "44100", "--channels", "1", "--format", "s16", path});
  // Played once the recording runs, so that the tone's start is in it.
  ASSERT_TRUE(test::PollUntil([&] { return RecordedBytes(path) > 8820; }))
      << "pw-record recorded nothing";

  SignalBuffer tone;  // 1 kHz at -6 dB, one second, looped
  GenerateSignal({1000, 1000, 44100, Waveform::kSine, GainOf(-6)}, tone);
  PlayBuffer(0, tone, true);
  // Stopped once a pass and a half of the tone has been recorded, and the
  // recording ended once it has run on for a quarter second past the stop.
  ASSERT_TRUE(test::PollUntil([&] { return LoudSamples(path) > 66150; }))
      << "the tone was not recorded";
  EXPECT_FALSE(IsDone());
  EXPECT_EQ(OutputFailure(), "");
  StopDevice();
  EXPECT_TRUE(IsDone());
  const std::size_t loudAtStop = LoudSamples(path);
  const std::uintmax_t stopped = RecordedBytes(path);
  ASSERT_TRUE(test::PollUntil([&] { return RecordedBytes(path) > stopped + 22050; }))
      << "the recording stopped with the tone";
  kill(recording.Pid(), SIGINT);
  recording.Finish();

  const test::WavReading wav = test::ReadWithPythonWave(path);
  ASSERT_EQ(wav.channels, 1);
  ASSERT_EQ(wav.sampleWidth, 2);
  ASSERT_EQ(wav.frameRate, 44100);
  std::vector<double> samples;
  for (const std::int16_t value : test::SamplesOf(wav.frames.data(), wav.frames.size()))
    samples.push_back(value / 32767.0);
  // Where the tone sounds.
  std::size_t first = 0, last = 0;
  bool sounded = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > 0.05) {
      if (!sounded) first = i;
      sounded = true;
      last = i;
    }
  }
  ASSERT_TRUE(sounded) << "nothing was recorded";
  const double seconds = static_cast<double>(last - first) / 44100;
  EXPECT_GT(seconds, 1.0) << "the tone sounded too briefly";
  // A sine at -6 dB is louder than -26 dB in 93.6 % of its samples; past
  // what had been recorded by the stop, only what was on its way may follow.
  const double byTheStop = static_cast<double>(loudAtStop) / 0.936 / 44100;
  EXPECT_LT(seconds, byTheStop + 1.0) << "the tone went on after the stop";
  EXPECT_GT(samples.size() - last, 4410u) << "the recording ended before the stop";

  // The middle of it: 1 kHz at half of full scale.
  const std::vector<double> middle(samples.begin() + static_cast<std::ptrdiff_t>(first + 11025),
                                   samples.begin() + static_cast<std::ptrdiff_t>(last - 11025));
  const Measure measure = MeasureTone(middle);
  EXPECT_NEAR(measure.hertz, 1000.0, 2.0);
  EXPECT_NEAR(20 * std::log10(measure.peak), -6.0, 0.5) << "peak " << measure.peak;
}

}  // namespace
}  // namespace sonavel
