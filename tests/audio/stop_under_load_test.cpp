// Output on a busy machine, as users have it: two processes spin on the CPU
// while a looped tone plays and is stopped. Every stop fades out (no step
// larger than the tone's own plus 3 % of full scale) and is silent soon after,
// and a looped tone never drops out. (How soon is the benchmark's business:
// bench/audio_bench.cpp measures it under the same load; here a stop only
// has to take.)

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/wave_output.h"
#include "signal/generate_signal.h"
#include "tests/audio/test_signals.h"
#include "tests/support/cpu_hogs.h"
#include "tests/support/pulse_server.h"
#include "tests/support/wait.h"

namespace sonavel {
namespace {

using namespace std::chrono_literals;
using test::kPatience;
using test::MonitorRecorder;
using Clock = std::chrono::steady_clock;

// 3 % of full scale: what a fade may add to the tone's own largest step.
constexpr int kFadeStepAllowance = 983;

struct LoadTone {
  const char* name;
  int hertz;
  sonavel::Waveform waveform;
};

void PrintTo(const LoadTone& tone, std::ostream* out) {
  *out << tone.name;
}

SignalBuffer FullScale(const LoadTone& tone) {
  SignalBuffer buffer;
  GenerateSignal({SourceOf(tone.waveform, tone.hertz, tone.hertz), 44100, 1.0L}, buffer);
  return buffer;
}

int LargestStep(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end) {
  int step = 0;
  for (std::size_t i = begin + 1; i < end; ++i)
    step = std::max(step, std::abs(samples[i] - samples[i - 1]));
  return step;
}

// Waits until the last `silence` samples recorded are all zero.
bool WaitForQuiet(const MonitorRecorder& recorder, std::size_t silence) {
  const std::size_t from = recorder.Count();
  return recorder.WaitUntil(
      [&](const MonitorRecorder::Samples& got) {
        return got.size() >= from + silence &&
               test::CountSound(got, got.size() - silence, got.size()) == 0;
      },
      kPatience);
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class StopUnderLoadTest : public ::testing::TestWithParam<LoadTone> {
 protected:
  void TearDown() override { StopDevice(); }
  test::PulseServer server_;
};

// 20 stops of a looped 0 dB tone at random moments, as a user presses Off.
TEST_P(StopUnderLoadTest, EveryStopFadesOutAndIsSilentSoon) {
  const SignalBuffer buffer = FullScale(GetParam());
  const std::vector<std::int16_t> tone = test::SamplesOf(buffer);
  const int toneStep = LargestStep(tone, 0, tone.size());
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  test::CpuHogs hogs(2);
  std::mt19937 random(17);
  std::uniform_int_distribution<int> delay(0, 50'000);
  std::vector<double> silentAfter;  // ms from the stop to the last sound at the sink
  for (int stop = 0; stop < 20; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    ASSERT_TRUE(WaitForQuiet(recorder, 4410));
    const std::size_t from = recorder.Count();
    PlayBuffer(-1, buffer, true);
    ASSERT_TRUE(recorder.WaitUntil(
        [&](const auto& got) { return test::CountSound(got, from, got.size()) > 4410; },
        kPatience));
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    const std::size_t atStop = recorder.Count();
    const Clock::time_point stopped = Clock::now();
    StopDevice();
    ASSERT_TRUE(WaitForQuiet(recorder, 8820));
    const MonitorRecorder::Samples got = recorder.Recorded();
    const std::size_t last = *test::LastSound(got);
    ASSERT_GT(last, from);
    // From a moment before the stop into the silence after it.
    const std::size_t begin = std::max(from, atStop - std::min<std::size_t>(atStop, 4410));
    const int step = LargestStep(got, begin, last + 2);
    EXPECT_LE(step, toneStep + kFadeStepAllowance)
        << "a click at the stop: " << got[last - 1] << ", " << got[last] << " then silence";
    // How soon is the benchmark's to measure; the recorder's own lag under
    // load is in this count, so it only tells a stop from none.
    EXPECT_LT(last + 1 - atStop, 22050u) << "the sound went on after the stop";
    silentAfter.push_back(Milliseconds(recorder.ArrivalOf(last) - stopped));
  }
  RecordProperty("median_ms_to_silence", std::to_string(Median(silentAfter)));
  RecordProperty("worst_ms_to_silence",
                 std::to_string(*std::max_element(silentAfter.begin(), silentAfter.end())));
}

INSTANTIATE_TEST_SUITE_P(Tones, StopUnderLoadTest,
                         ::testing::Values(LoadTone{"Sine1kHz", 1000, Waveform::kSine},
                                           LoadTone{"Sine100Hz", 100, Waveform::kSine},
                                           LoadTone{"Square50Hz", 50, Waveform::kSquare}),
                         [](const auto& info) { return std::string(info.param.name); });

// How long the looped tone plays: SONAVEL_LOAD_SECONDS, 10 s unless set.
int LoopSeconds() {
  const char* seconds = std::getenv("SONAVEL_LOAD_SECONDS");
  return seconds ? std::max(1, std::atoi(seconds)) : 10;
}

TEST(LoopUnderLoad, PlaysWithoutADropOut) {
  test::PulseServer server;
  const SignalBuffer buffer = FullScale({"Sine1kHz", 1000, Waveform::kSine});
  const std::vector<std::int16_t> pass = test::SamplesOf(buffer);
  MonitorRecorder recorder(server, server.DefaultSink().name);
  const int seconds = LoopSeconds();
  {
    test::CpuHogs hogs(2);
    PlayBuffer(-1, buffer, true);
    const bool played = recorder.WaitUntil(
        [&](const auto& got) {
          const auto first = test::FirstSound(got);
          return first && got.size() - *first > pass.size() * seconds;
        },
        std::chrono::seconds(seconds) + kPatience);
    StopDevice();
    ASSERT_TRUE(played);
  }
  const MonitorRecorder::Samples got = recorder.Recorded();
  ASSERT_EQ(recorder.Holes(), 0u) << "the recording itself lost samples";
  const std::size_t first = *test::FirstSound(got);
  const std::size_t count = pass.size() * seconds;
  std::size_t differs = 0;
  std::size_t firstDifference = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (got[first + i] != pass[i % pass.size()] && differs++ == 0) firstDifference = i;
  }
  EXPECT_EQ(differs, 0u) << "the tone dropped out " << firstDifference << " samples in";
}

}  // namespace
}  // namespace sonavel
