// The noises' values, before their level: the same whatever the stretch and
// however many at a time the processor computes them, and of unit power.

#include "synthesis/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "synthesis/gain.h"
#include "tests/support/error_message.h"

namespace sonavel {
namespace {

std::vector<double> Values(const ToneParameters& p, int rate, std::int64_t first,
                           std::int64_t count) {
  std::vector<double> values(static_cast<std::size_t>(count));
  NoiseValues(p, rate, first, count, values.data());
  return values;
}

ToneParameters Noise(Waveform waveform, std::int32_t count) {
  ToneParameters p{0, 0, count, waveform, GainOf(-20)};
  p.Seed = 99;
  return p;
}

// Each value alone (one pair at a time) is the value in a long stretch (eight
// pairs at a time where the processor can), to the last bit; a filtered
// noise asked from anywhere, before or after the last stretch, is the same.
TEST(NoiseValues, EveryStretchGivesTheSameValuesToTheLastBit) {
  for (const Waveform waveform : {Waveform::kWhiteNoise, Waveform::kPinkNoise}) {
    for (const std::int32_t band : {0, 1}) {
      ToneParameters p = Noise(waveform, 20000);
      if (band) p.BandLow = 300, p.BandHigh = 3000;
      SCOPED_TRACE(std::to_string(static_cast<int>(waveform)) + (band ? " band" : ""));
      const std::vector<double> whole = Values(p, 48000, 1, 20000);
      for (const std::int64_t first : {1, 2, 17, 4097, 9999, 3, 19999}) {
        const std::vector<double> stretch = Values(p, 48000, first, 20001 - first);
        for (std::size_t i = 0; i < stretch.size(); ++i)
          ASSERT_EQ(stretch[i], whole[first - 1 + i]) << "sample " << first + i;
      }
      if (waveform == Waveform::kWhiteNoise && !band) {
        for (std::int64_t m = 1; m <= 200; ++m)
          ASSERT_EQ(Values(p, 48000, m, 1)[0], whole[m - 1]) << "sample " << m;
      }
    }
  }
}

// Eight at a time (AVX-512, where the processor has it) and one at a time
// give the same values to the last bit.
TEST(NoiseValues, TheVectorCodeGivesTheOneAtATimeValues) {
  for (const Waveform waveform : {Waveform::kWhiteNoise, Waveform::kPinkNoise}) {
    ToneParameters p = Noise(waveform, 100000);
    p.Seed = 5;  // a noise of its own: its filter starts from sample 1
    const std::vector<double> wide = Values(p, 96000, 1, 100000);
    NarrowNoiseForTests(true);
    p.Seed = 6;  // made afresh, one at a time, then compared under its own seed
    const std::vector<double> narrowOther = Values(p, 96000, 1, 100000);
    p.Seed = 5;
    const std::vector<double> narrow = Values(p, 96000, 1, 3);  // restarts: before the last
    const std::vector<double> narrowAll = Values(p, 96000, 1, 100000);
    NarrowNoiseForTests(false);
    ASSERT_EQ(narrow[2], wide[2]);
    for (std::size_t i = 0; i < wide.size(); ++i) ASSERT_EQ(narrowAll[i], wide[i]) << i;
    EXPECT_NE(narrowOther[0], wide[0]);
  }
}

// Unit power for the process: the mean square over 10^6 values is 1 within
// what chance allows, and white values are Gaussian (|z| > 3 about 0.27 %).
TEST(NoiseValues, HaveUnitPowerAndWhiteIsGaussian) {
  for (const Waveform waveform : {Waveform::kWhiteNoise, Waveform::kPinkNoise}) {
    const std::vector<double> v = Values(Noise(waveform, 1000000), 44100, 1, 1000000);
    double power = 0, mean = 0, beyond3 = 0;
    for (const double x : v) {
      power += x * x / v.size();
      mean += x / v.size();
      beyond3 += std::abs(x) > 3 ? 1.0 / v.size() : 0;
    }
    EXPECT_NEAR(power, 1.0, waveform == Waveform::kWhiteNoise ? 0.005 : 0.1);
    if (waveform == Waveform::kWhiteNoise) {
      EXPECT_NEAR(mean, 0.0, 0.005);
      EXPECT_NEAR(beyond3, 0.0027, 0.0003);
    }
  }
}

// The highest level named is the last that passes, a tenth of a decibel
// more is refused, and the message names both levels.
TEST(CheckNoiseLevel, NamesTheHighestLevelThatDoesNotClip) {
  const SignalFormat format{44100, 1, SampleEncoding::kInteger24};
  ToneParameters p = Noise(Waveform::kPinkNoise, 44100);
  p.Gain = GainOf(-1);
  const std::string message = test::ErrorMessageOf([&] { CheckNoiseLevel(p, format); });
  const std::string prefix =
      "The level -1.0 dB would clip this noise: the highest level that does not is ";
  ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
  const long double highest = std::stold(message.substr(prefix.size()));
  EXPECT_EQ(message.substr(message.size() - 3), " dB");
  p.Gain = GainOf(highest);
  EXPECT_EQ(test::ErrorMessageOf([&] { CheckNoiseLevel(p, format); }), "no error");
  p.Gain = GainOf(highest + 0.1L);
  EXPECT_NE(test::ErrorMessageOf([&] { CheckNoiseLevel(p, format); }), "no error");
  p.Waveform = Waveform::kSine;  // a tone is not checked here
  p.Gain = GainOf(0);
  EXPECT_EQ(test::ErrorMessageOf([&] { CheckNoiseLevel(p, format); }), "no error");
}

}  // namespace
}  // namespace sonavel
