// Intermodulation and multitones on signals whose answer follows from their
// formulas: pairs through a known memoryless nonlinearity, and a multitone
// with noise of a known RMS.

#include "analysis/intermodulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "analysis/decibels.h"
#include "analysis/multitone.h"
#include "tests/analysis/pcm_writer.h"

namespace sonavel::test {
namespace {

using analysis::AmplitudeDecibels;
using analysis::ImdKind;
using analysis::LineSpectrum;

// y = x + a*x^2 + b*x^3.
std::vector<double> ThroughPolynomial(std::vector<double> x, double a, double b) {
  for (double& v : x) v = v + a * v * v + b * v * v * v;
  return x;
}

// A1 cos t1 + A2 cos t2 through the polynomial: a*x^2 puts a*A1*A2 at
// f2 - f1 and f2 + f1; b*x^3 puts 3b*A1^2*A2/4 at 2f1 +- f2, 3b*A1*A2^2/4 at
// 2f2 +- f1, and adds b*(3*A^3/4 + 3*A*A'^2/2) to each tone's amplitude A.
struct PairProducts {
  double a1, a2;  // the tones' amplitudes after the polynomial
  double sum, f2MinusTwoF1, twoF2MinusF1;
};
PairProducts Products(double a1, double a2, double a, double b) {
  return {a1 + b * (0.75 * a1 * a1 * a1 + 1.5 * a1 * a2 * a2),
          a2 + b * (0.75 * a2 * a2 * a2 + 1.5 * a2 * a1 * a1), a * a1 * a2, 0.75 * b * a1 * a1 * a2,
          0.75 * b * a1 * a2 * a2};
}

TEST(Intermodulation, SmpteAndCcifPairsThroughAKnownNonlinearity) {
  const struct {
    ImdKind kind;
    double rate, f1, f2, a1, a2, a, b;
  } cases[] = {
      {ImdKind::kSmpte, 48000, 60, 7000, 0.4, 0.1, 0.01, 0.02},
      {ImdKind::kSmpte, 44100, 250, 8000, 0.5, 0.125, 0.003, 0.05},
      {ImdKind::kCcif, 96000, 19000, 20000, 0.25, 0.25, 0.01, 0.02},
      {ImdKind::kCcif, 48000, 13000, 14000, 0.2, 0.2, 0.002, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f1 << " + " << c.f2 << " Hz at " << c.rate << " Hz");
    const auto y = ThroughPolynomial(
        Sines({{c.a1, c.f1, 0.5 * std::numbers::pi}, {c.a2, c.f2, 0.5 * std::numbers::pi}}, c.rate,
              static_cast<std::int64_t>(c.rate)),
        c.a, c.b);
    const std::optional<analysis::Intermodulation> imd =
        analysis::MeasureIntermodulation(LineSpectrum(y, c.rate));
    ASSERT_TRUE(imd);
    EXPECT_EQ(imd->kind, c.kind);
    EXPECT_NEAR(imd->low, c.f1, 0.05);
    EXPECT_NEAR(imd->high, c.f2, 0.05);
    const PairProducts p = Products(c.a1, c.a2, c.a, c.b);
    EXPECT_NEAR(AmplitudeDecibels(imd->lowAmplitude), AmplitudeDecibels(p.a1), 0.01);
    EXPECT_NEAR(AmplitudeDecibels(imd->highAmplitude), AmplitudeDecibels(p.a2), 0.01);
    if (c.kind == ImdKind::kSmpte) {
      // Sidebands f2 +- f1 of a*A1*A2 and f2 +- 2 f1 of 3b*A1^2*A2/4.
      const double sidebands = std::sqrt(2 * p.sum * p.sum + 2 * p.f2MinusTwoF1 * p.f2MinusTwoF1);
      EXPECT_NEAR(AmplitudeDecibels(imd->ratio), AmplitudeDecibels(sidebands / p.a2), 0.1);
      EXPECT_FALSE(imd->thirdOrder);
    } else {
      const double peak = p.a1 + p.a2;
      EXPECT_NEAR(AmplitudeDecibels(imd->ratio), AmplitudeDecibels(p.sum / peak), 0.1);
      ASSERT_TRUE(imd->thirdOrder);
      EXPECT_NEAR(AmplitudeDecibels(*imd->thirdOrder),
                  AmplitudeDecibels((p.f2MinusTwoF1 + p.twoF2MinusF1) / peak), 0.1);
    }
  }
}

// A tone, a tone with its harmonics, noise and pairs of no standard's shape
// are no pair.
TEST(Intermodulation, NoPairWhereThereIsNone) {
  std::mt19937_64 random(3);
  std::normal_distribution<double> gauss(0.0, 0.1);
  std::vector<double> noise(48000);
  for (double& v : noise) v = gauss(random);
  const struct {
    const char* what;
    std::vector<double> x;
  } cases[] = {
      {"one tone", Sines({{0.5, 1000}}, 48000, 48000)},
      {"white noise", noise},
      {"1:1 far apart", Sines({{0.3, 1000}, {0.3, 5000}}, 48000, 48000)},
      {"4:1 close together", Sines({{0.4, 1000}, {0.1, 1500}}, 48000, 48000)},
      {"three tones", Sines({{0.3, 19000}, {0.3, 20000}, {0.2, 15000}}, 48000, 48000)},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(analysis::MeasureIntermodulation(LineSpectrum(c.x, 48000))) << c.what;
}

// 31 tones on whole bins of a 65536-sample loop near the third octaves from
// 20 Hz to 20 kHz, in white noise: each tone's level, and the noise between
// them by the width of each gap.
TEST(Multitone, EachToneAndTheNoiseBetween) {
  const double rate = 48000, loop = 65536, sigma = 1e-5;
  std::vector<Partial> partials;
  for (int i = 0; i < 31; ++i) {
    const double bin = std::round(20 * std::pow(2.0, i / 3.0) * loop / rate);
    // Newman's phases, pi*k^2/N, and levels a little apart.
    partials.push_back(
        {0.02 * std::pow(10.0, (i % 3) * -0.1), bin * rate / loop, std::numbers::pi * i * i / 31});
  }
  auto x = Sines(partials, rate, 4 * 65536);
  std::mt19937_64 random(17);
  std::normal_distribution<double> gauss(0.0, sigma);
  for (double& v : x) v += gauss(random);
  const LineSpectrum spectrum(x, rate);
  const std::optional<analysis::Multitone> multitone = analysis::MeasureMultitone(spectrum);
  ASSERT_TRUE(multitone);
  ASSERT_EQ(multitone->tones.size(), partials.size());
  double noiseSquare = 0, toneSquare = 0;
  for (std::size_t i = 0; i < partials.size(); ++i) {
    SCOPED_TRACE(partials[i].frequency);
    const analysis::MultitoneTone& tone = multitone->tones[i];
    EXPECT_NEAR(tone.hz, partials[i].frequency, 0.01);
    EXPECT_NEAR(AmplitudeDecibels(tone.amplitude), AmplitudeDecibels(partials[i].amplitude), 0.01);
    toneSquare += partials[i].amplitude * partials[i].amplitude / 2;
    if (i + 1 == partials.size()) {
      EXPECT_FALSE(tone.between);
      continue;
    }
    ASSERT_TRUE(tone.between);
    // The gap: between the lobes, its share of white noise.
    const double width = partials[i + 1].frequency - partials[i].frequency -
                         2 * (spectrum.LobeHz() + spectrum.BinHz());
    const double gap = sigma * sigma * width / (rate / 2);
    noiseSquare += gap;
    // A gap's reading spreads by the root of its independent bins (about a
    // third of its bins under this window): four times that spread.
    const double spreadDb = 10 / std::log(10.0) * std::sqrt(3 * spectrum.BinHz() / width);
    EXPECT_NEAR(AmplitudeDecibels(*tone.between), 10 * std::log10(gap), 4 * spreadDb);
  }
  EXPECT_NEAR(AmplitudeDecibels(multitone->noiseAndDistortion),
              10 * std::log10(noiseSquare / toneSquare), 0.1);

  // A tone with its harmonics is not a multitone.
  EXPECT_FALSE(analysis::MeasureMultitone(LineSpectrum(
      Sines({{0.5, 100}, {0.3, 200}, {0.2, 300}, {0.2, 400}, {0.1, 500}}, rate, 48000), rate)));
}

// One second of 31 tones on whole hertz (the third octaves rounded), whose
// lowest lie 5 Hz apart: too close for the window's lobes, but periodic in
// the second, so each tone is one bin of the unwindowed spectrum, and each
// of the other bins holds its share of the noise.
TEST(Multitone, TonesOnWholeHertzInOneSecond) {
  const double rate = 48000, sigma = 1e-5, amplitude = 0.02;
  std::vector<Partial> partials;
  for (int i = 0; i < 31; ++i)
    partials.push_back({amplitude * std::pow(10.0, (i % 4) * -0.05),
                        std::round(20 * std::pow(2.0, i / 3.0)), std::numbers::pi * i * i / 31});
  ASSERT_EQ(partials[1].frequency - partials[0].frequency, 5);
  auto x = Sines(partials, rate, 48000);
  std::mt19937_64 random(23);
  std::normal_distribution<double> gauss(0.0, sigma);
  for (double& v : x) v += gauss(random);
  const LineSpectrum windowed(x, rate);
  const std::optional<analysis::Multitone> multitone =
      analysis::MeasureMultitone(x, rate, windowed);
  ASSERT_TRUE(multitone);
  ASSERT_EQ(multitone->tones.size(), partials.size());
  double toneSquare = 0, gapBins = 0;
  for (std::size_t i = 0; i < partials.size(); ++i) {
    SCOPED_TRACE(partials[i].frequency);
    EXPECT_EQ(multitone->tones[i].hz, partials[i].frequency);
    EXPECT_NEAR(AmplitudeDecibels(multitone->tones[i].amplitude),
                AmplitudeDecibels(partials[i].amplitude), 0.01);
    toneSquare += partials[i].amplitude * partials[i].amplitude / 2;
    if (i + 1 < partials.size()) gapBins += partials[i + 1].frequency - partials[i].frequency - 1;
  }
  EXPECT_NEAR(AmplitudeDecibels(multitone->noiseAndDistortion),
              10 * std::log10(sigma * sigma * gapBins / (rate / 2) / toneSquare), 0.1);
}

}  // namespace
}  // namespace sonavel::test
