// The vector evaluation against the exact x87 evaluation, sample by sample:
// the same bytes, the same error, the same number of samples before it.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "signal/error.h"
#include "signal/fast_samples.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "signal/runtime_math.h"

namespace sonavel {
namespace {

constexpr Waveform kSine = Waveform::kSine;
constexpr Waveform kSquare = Waveform::kSquare;
constexpr Waveform kTriangular = Waveform::kTriangular;

struct Outcome {
  SignalBuffer buffer;
  std::string error;
};

Outcome Synthesise(const SignalDefinition& parameters, SynthesisPath path,
                   std::atomic<std::int64_t>* exactSamples = nullptr) {
  Outcome outcome;
  try {
    GenerateSignal(parameters, outcome.buffer, {path, nullptr, exactSamples});
  } catch (const Error& e) {
    outcome.error = e.what();
  }
  return outcome;
}

std::string Describe(const SignalDefinition& p) {
  return std::to_string(std::get<ToneSource>(p.Source).StartFrequency) + " -> " +
         std::to_string(std::get<ToneSource>(p.Source).FinalFrequency) + " Hz, " +
         std::to_string(p.SampleCount) + " samples, waveform " +
         std::to_string(IndexOf(WaveformOf(p))) + ", gain " +
         std::to_string(static_cast<double>(p.Gain));
}

// Compares a vector path with the exact one and returns the number of samples
// compared.
std::int64_t ExpectSameAsExact(SynthesisPath path, const SignalDefinition& parameters,
                               std::atomic<std::int64_t>* exactSamples = nullptr) {
  const Outcome fast = Synthesise(parameters, path, exactSamples);
  const Outcome exact = Synthesise(parameters, SynthesisPath::kExact);
  EXPECT_EQ(fast.error, exact.error) << Describe(parameters);
  EXPECT_EQ(fast.buffer.Size(), exact.buffer.Size()) << Describe(parameters);
  const std::size_t size = std::min(fast.buffer.Size(), exact.buffer.Size());
  // (Both empty where the signal is refused before any sample.)
  if (size > 0 && std::memcmp(fast.buffer.Data(), exact.buffer.Data(), size) != 0) {
    std::size_t at = 0;
    while (fast.buffer.Data()[at] == exact.buffer.Data()[at]) ++at;
    ADD_FAILURE() << Describe(parameters) << ": sample " << at / 2 + 1 << " differs";
  }
  return static_cast<std::int64_t>(size / 2);
}

// Every lane width the vector evaluation has: kFastest takes sixteen lanes on a
// processor with AVX-512, kFourLanes four.
class FastPathLanes : public testing::TestWithParam<SynthesisPath> {
 protected:
  void SetUp() override {
    // Without it the comparisons below compare the exact path with itself.
    ASSERT_TRUE(FastPathAvailable()) << "no AVX2/FMA, or a changed floating-point environment";
    if (GetParam() == SynthesisPath::kFastest && !SixteenLanesSupported()) {
      GTEST_SKIP() << "no AVX-512 on this processor, so no sixteen-lane evaluation to check: "
                      "kFastest is the four-lane one, checked beside this";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(, FastPathLanes,
                         testing::Values(SynthesisPath::kFastest, SynthesisPath::kFourLanes),
                         [](const testing::TestParamInfo<SynthesisPath>& info) {
                           return info.param == SynthesisPath::kFastest ? "SixteenLanes"
                                                                        : "FourLanes";
                         });

TEST_P(FastPathLanes, DoesMostOfTheWork) {
  std::atomic<std::int64_t> exactSamples{0};
  ExpectSameAsExact(GetParam(), {SourceOf(kTriangular, 10, 22050), 5 * 44100, GainOf(0)},
                    &exactSamples);
  EXPECT_LT(exactSamples.load(), 5 * 44100 / 50) << "the exact path did most of the work";
  // 0 Hz: the phase is zero throughout, and its sine an exact zero, known at
  // once.
  exactSamples = 0;
  for (Waveform waveform : {kSine, kSquare, kTriangular}) {
    ExpectSameAsExact(GetParam(), {SourceOf(waveform, 0, 0), 1000, GainOf(0)}, &exactSamples);
  }
  EXPECT_EQ(exactSamples.load(), 0);
}

struct Tone {
  std::int32_t f0;
  std::int32_t f1;
  std::int32_t count;
  long double decibels;
};

// Sweeps up and down, constant tones from 1 Hz to far beyond the audible,
// spans that wrap in 32 bits, levels from -100 dB to the overflowing ones,
// counts around the block size and up to millions. Every waveform.
const Tone kTones[] = {
    {10, 22050, 5 * 44100, 0},         // the window's longest sweep
    {22050, 10, 5 * 44100, -3},        // and down
    {20, 20000, 60 * 44100, -1},       // a minute
    {1, 1, 44100, 0},                  // 1 Hz
    {10, 10, 44100, -100},             // the lowest level
    {22050, 22050, 44100, -6},         // the top of the window's range
    {44100, 44100, 44100, -20},        // the sample rate itself
    {1000000, 1000000, 30000, -0.5L},  // far beyond
    {11025, 11025, 8192, 0},           // quarter cycles: exact ties in the phase
    {1000, 1000, 8193, -60},
    {440, 880, 8191, -12},
    {0, 0, 100, 0},                // silence at phase 0
    {INT_MAX, INT_MIN, 20000, 0},  // spans that wrap
    {INT_MIN, INT_MAX, 20000, -7},
    {-2000000000, 2000000000, 20000, 0},
    {INT_MAX, INT_MAX, 5000, -40},
    {-440, -440, 5000, 0},       // negative frequencies
    {1000, 1000, 44100, 6},      // above full scale: wraps to 16 bits
    {1000, 1000, 44100, 96.3L},  // just inside the 32-bit range
    {1000, 1000, 44100, 96.4L},  // just beyond: an error at the peak
    {0, 1, 441000, 100},         // an error late in a slow sweep
    {100, 200, 1, 0},            // counts 1 to 5
    {100, 200, 2, 0},
    {100, 200, 3, -100},
    {100, 200, 4, 0},
    {100, 200, 5, 0},
};

TEST_P(FastPathLanes, SameSamplesAsTheExactPathForEveryWaveform) {
  std::int64_t compared = 0;
  for (const Tone& tone : kTones) {
    for (Waveform waveform : {kSine, kSquare, kTriangular}) {
      compared += ExpectSameAsExact(
          GetParam(), {SourceOf(waveform, tone.f0, tone.f1), tone.count, GainOf(tone.decibels)});
    }
  }
  // Several million samples in one signal, across many blocks and threads.
  compared += ExpectSameAsExact(GetParam(), {SourceOf(kTriangular, 5, 21000), 4000000, GainOf(-1)});
  EXPECT_GE(compared, 10000000);
}

TEST_P(FastPathLanes, SameSamplesAsTheExactPathForRandomTones) {
  const unsigned seed = 20261215;
  std::mt19937 random(seed);
  auto pick = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  for (int i = 0; i < 300; ++i) {
    // A third of the frequencies in the audible range, the rest anywhere.
    auto frequency = [&] {
      return static_cast<std::int32_t>(pick(0, 2) ? pick(0, 30000) : pick(INT_MIN, INT_MAX));
    };
    const std::int32_t f0 = frequency();
    const std::int32_t f1 = pick(0, 3) ? frequency() : f0;
    const std::int32_t count =
        static_cast<std::int32_t>(pick(0, 4) ? pick(1, 20000) : pick(1, 100000));
    // Tenths of a decibel from -100 to +10, now and then an overflowing level.
    const long double decibels = pick(0, 19) ? pick(-1000, 100) / 10.0L : pick(90, 120);
    const Waveform waveform = WaveformAt(static_cast<int>(pick(0, 2)));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", tone " + std::to_string(i));
    ExpectSameAsExact(GetParam(), {SourceOf(waveform, f0, f1), count, GainOf(decibels)});
  }
}

// Exponential sweeps up and down, at every rate and integer encoding, most
// of them short: the vector evaluation of their phase decides the same
// samples as the extended one, and leaves it few.
TEST_P(FastPathLanes, ExponentialSweepsAreTheExactPathsSamples) {
  std::mt19937 random(20261216);
  auto pick = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  std::atomic<std::int64_t> exactSamples{0};
  std::int64_t total = 0;
  for (int i = 0; i < 120; ++i) {
    const int rate = kSampleRates[pick(0, kSampleRates.size() - 1)];
    const SignalFormat format{rate, 1, kEncodings[pick(0, 2)].encoding};
    SignalDefinition p{SourceOf(WaveformAt(static_cast<int>(pick(0, 2))),
                                static_cast<std::int32_t>(pick(1, rate / 2)),
                                static_cast<std::int32_t>(pick(1, rate / 2))),
                       static_cast<std::int32_t>(pick(0, 3) ? pick(1, 30000) : pick(1, 400000)),
                       GainOf(pick(-1000, 0) / 10.0L)};
    std::get<ToneSource>(p.Source).Law =
        pick(0, 1) ? SweepLaw::kLogarithmic : SweepLaw::kLogarithmicSync;
    SCOPED_TRACE("sweep " + std::to_string(i) + ": " + Describe(p) + ", " + DescribeFormat(format));
    SignalBuffer fast(format), exact(format);
    GenerateSignal(p, fast, {GetParam(), nullptr, &exactSamples});
    GenerateSignal(p, exact, {SynthesisPath::kExact});
    ASSERT_EQ(fast.Size(), exact.Size());
    EXPECT_EQ(std::memcmp(fast.Data(), exact.Data(), exact.Size()), 0);
    total += p.SampleCount;
  }
  EXPECT_LT(exactSamples.load(), total / 100) << "the exact path did much of the work";
}

TEST(FastPath, AnotherControlWordKeepsTheExactPath) {
  const unsigned short original = x87::ControlWord();
  x87::LoadControlWord(0x0F7F);  // rounding toward zero
  const bool available = FastPathAvailable();
  const Outcome fastest =
      Synthesise({SourceOf(kSine, 100, 10000), 44100, GainOf(0)}, SynthesisPath::kFastest);
  const Outcome exact =
      Synthesise({SourceOf(kSine, 100, 10000), 44100, GainOf(0)}, SynthesisPath::kExact);
  x87::LoadControlWord(original);
  EXPECT_FALSE(available);
  ASSERT_EQ(fastest.buffer.Size(), exact.buffer.Size());
  EXPECT_EQ(std::memcmp(fastest.buffer.Data(), exact.buffer.Data(), exact.buffer.Size()), 0);
  // Rounded toward zero, the samples are not those of the default rounding.
  const Outcome normal =
      Synthesise({SourceOf(kSine, 100, 10000), 44100, GainOf(0)}, SynthesisPath::kExact);
  EXPECT_NE(std::memcmp(normal.buffer.Data(), exact.buffer.Data(), exact.buffer.Size()), 0);
}

TEST(GenerateSignal, ReportsProgressUpToTheLastSample) {
  std::atomic<std::int64_t> done{0};
  SignalBuffer buffer;
  GenerateSignal({SourceOf(kSine, 10, 22050), 100000, GainOf(0)}, buffer,
                 {SynthesisPath::kFastest, &done});
  EXPECT_EQ(done.load(), 100000);
}

TEST(GenerateSignal, ACancelledSynthesisAppendsNothing) {
  const std::atomic<bool> cancel{true};
  SignalBuffer buffer;
  buffer.Extend(2)[0] = 7;
  GenerateSignal({SourceOf(kSine, 10, 22050), 100000, GainOf(0)}, buffer,
                 {SynthesisPath::kFastest, nullptr, nullptr, &cancel});
  ASSERT_EQ(buffer.Size(), 2U);
  EXPECT_EQ(buffer.Data()[0], 7);
}

}  // namespace
}  // namespace sonavel
