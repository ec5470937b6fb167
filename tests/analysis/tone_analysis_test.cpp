// The tone's measurements on signals whose answer is known from their
// formulas, quantised as a file would hold them.

#include "analysis/tone_analysis.h"

#include <gtest/gtest.h>

#include <random>

#include "analysis/decibels.h"
#include "tests/analysis/pcm_writer.h"

namespace sonavel::test {
namespace {

using analysis::AmplitudeDecibels;
using analysis::MeasureTone;
using analysis::ToneMeasurement;

// `x` as a file of `bits` integers reads back.
std::vector<double> AsRead(const std::vector<double>& x, int bits) {
  std::vector<double> read;
  for (const std::int64_t code : Quantised(x, bits))
    read.push_back(static_cast<double>(code) / std::ldexp(1.0, bits - 1));
  return read;
}

// The frequency to 0.01 Hz and the harmonics to 0.2 dB, over rates, lengths
// from 1 s, bit depths and harmonics at various levels and phases.
TEST(ToneAnalysis, FrequencyAndHarmonicsOfKnownTones) {
  const struct {
    double rate, seconds;
    int bits;
    double frequency, level;  // the fundamental, dBFS of its peak
    int harmonic;             // 0: none
    double harmonicDb;        // relative to the fundamental
  } cases[] = {
      {44100, 1, 16, 997, -20, 3, -60},     {48000, 1, 24, 1000, -6, 3, -60},
      {48000, 1.5, 24, 440.37, -1, 2, -80}, {96000, 1, 24, 12345.678, -3, 3, -40},
      {44100, 2, 16, 50.05, -10, 5, -50},   {44100, 1, 32, 20000.5, -1, 0, 0},
      {8000, 3, 16, 1234.5, -3, 3, -30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.frequency << " Hz at " << c.rate << " Hz, " << c.bits << " bits, harmonic "
                 << c.harmonic << " at " << c.harmonicDb << " dB");
    const double amplitude = std::pow(10.0, c.level / 20);
    std::vector<Partial> partials{{amplitude, c.frequency, 0.3}};
    if (c.harmonic != 0)
      partials.push_back(
          {amplitude * std::pow(10.0, c.harmonicDb / 20), c.harmonic * c.frequency, 1.1});
    const auto x = AsRead(Sines(partials, c.rate, std::llround(c.rate * c.seconds)), c.bits);
    // Over the whole band, where every harmonic counts.
    const std::optional<ToneMeasurement> tone = MeasureTone(x, c.rate, {0, c.rate / 2});
    ASSERT_TRUE(tone);
    EXPECT_NEAR(tone->frequency, c.frequency, 0.01);
    EXPECT_NEAR(AmplitudeDecibels(tone->amplitude), c.level, 0.01);
    if (c.harmonic != 0) {
      ASSERT_TRUE(tone->thd);
      EXPECT_NEAR(AmplitudeDecibels(*tone->thd), c.harmonicDb, 0.2);
      // With so strong a harmonic, THD+N is the harmonic.
      EXPECT_NEAR(AmplitudeDecibels(tone->thdPlusNoise), c.harmonicDb, 0.2);
    } else {
      EXPECT_FALSE(tone->thd) << "no harmonic lies below half the rate";
    }
  }
}

// Added white noise of a known RMS: THD+N to half the rate and the noise
// floor read it, and
// THD stays far below it.
TEST(ToneAnalysis, NoiseReadsAsThdPlusNoiseAndNoiseFloor) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> gauss(0.0, 1.0);
  const double noise = 1e-3;  // -60 dBFS RMS
  auto x = Sines({{0.5, 1000.0}}, 48000, 96000);
  for (double& v : x) v += noise * gauss(random);
  const std::optional<ToneMeasurement> tone = MeasureTone(AsRead(x, 24), 48000, {0, 24000});
  ASSERT_TRUE(tone);
  const double signalRms = 0.5 / std::sqrt(2.0);
  EXPECT_NEAR(AmplitudeDecibels(tone->thdPlusNoise), AmplitudeDecibels(noise / signalRms), 0.1);
  EXPECT_NEAR(AmplitudeDecibels(tone->noise), -60.0, 0.1);
  ASSERT_TRUE(tone->thd);
  EXPECT_LT(AmplitudeDecibels(*tone->thd), AmplitudeDecibels(noise / signalRms) - 20);
}

// What holds no steady tone is not given one.
TEST(ToneAnalysis, NoToneWithoutASteadyTone) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> uniform(-0.5, 0.5);
  std::vector<double> noise(48000);
  for (double& v : noise) v = uniform(random);
  std::vector<double> sweep(48000);
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    const double t = static_cast<double>(i) / 48000;
    sweep[i] = 0.5 * std::sin(2 * std::numbers::pi * (100 * t + 0.5 * 5000 * t * t));
  }
  const struct {
    const char* what;
    std::vector<double> x;
  } cases[] = {
      {"silence", std::vector<double>(48000, 0.0)},
      {"DC alone", std::vector<double>(48000, 0.25)},
      {"white noise", noise},
      {"a sweep from 100 to 5100 Hz", sweep},
      {"three tones of one level", Sines({{0.3, 1000}, {0.3, 1500}, {0.3, 2200}}, 48000, 48000)},
      {"63 samples", Sines({{0.5, 1000}}, 48000, 63)},
  };
  for (const auto& c : cases) EXPECT_FALSE(MeasureTone(c.x, 48000)) << c.what;
}

// Two tones are a mixture while they lie within 1 dB of each other; beyond,
// the louder is the tone and the other its noise.
TEST(ToneAnalysis, TwoTonesOfOneLevelAreAMixture) {
  const struct {
    double rate, low, high, apartDb;
    bool tone;
  } cases[] = {
      {44100, 19000, 20000, 0, false}, {48000, 1000, 1500, 0, false},
      {48000, 1000, 1500, 0.5, false}, {44100, 19000, 20000, 3, true},
      {48000, 1000, 1500, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " + " << c.high << " Hz, " << c.apartDb << " dB");
    const double quieter = 0.3 * std::pow(10.0, -c.apartDb / 20);
    const std::optional<ToneMeasurement> tone = MeasureTone(
        Sines({{0.3, c.low}, {quieter, c.high, 0.4}}, c.rate, static_cast<std::int64_t>(c.rate)),
        c.rate, {0, c.rate / 2});
    ASSERT_EQ(tone.has_value(), c.tone);
    if (tone) {
      EXPECT_NEAR(tone->frequency, c.low, 0.01);
      EXPECT_NEAR(20 * std::log10(tone->thdPlusNoise), -c.apartDb, 0.01);
    }
  }
}

}  // namespace
}  // namespace sonavel::test
