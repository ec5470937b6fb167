// End to end on PipeWire with its PulseAudio service: the output list, a
// looped tone and its stop, checked from a recording that PipeWire's own
// recorder makes of the sink. The graph may resample and mix, so the sound is
// checked by its frequency and level, not byte for byte. Run by
// pipewire_smoke.sh, which starts a private PipeWire and makes the sink.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "audio/wave_output.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/support/command.h"
#include "tests/support/samples.h"
#include "tests/support/wait.h"
#include "tests/support/wav_reader.h"

namespace sonavel {
namespace {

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
  // Times are counted in what the recorder has written (88200 bytes a
  // second), not on the clock: a busy machine may start it late or run it
  // slowly, and the sink keeps time by itself.
  const auto recorded = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? std::uintmax_t{0} : size;
  };
  const auto waitForMore = [&](std::uintmax_t bytes) {
    const std::uintmax_t from = recorded();
    return test::PollUntil([&] { return recorded() >= from + bytes; });
  };
  ASSERT_TRUE(waitForMore(61740)) << "the recorder did not start";  // 0.7 s

  SignalBuffer tone;  // 1 kHz at -6 dB, one second, looped
  GenerateSignal({SourceOf(Waveform::kSine, 1000, 1000), 44100, GainOf(-6)}, tone);
  const std::uintmax_t atPlay = recorded();
  PlayBuffer(0, tone, true);
  EXPECT_TRUE(waitForMore(132300));  // 1.5 s
  EXPECT_FALSE(IsDone());
  EXPECT_EQ(OutputFailure(), "");
  StopDevice();
  // However late the stop came, what was recorded by then is the most the
  // tone can have sounded before it.
  const double playedSeconds = static_cast<double>(recorded() - atPlay) / 88200;
  EXPECT_TRUE(IsDone());
  EXPECT_TRUE(waitForMore(61740));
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
  // Past the stop only what was on its way may follow.
  EXPECT_LT(seconds, playedSeconds + 1.0) << "the tone went on after the stop";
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
