// Noise and distortion read in a band and through a weighting: the curves
// against their standards' tables, and THD+N, SNR, SINAD and the dynamic
// range on signals whose answer follows from their formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/decibels.h"
#include "analysis/tone_analysis.h"
#include "analysis/weighting.h"
#include "tests/analysis/pcm_writer.h"

namespace sonavel::test {
namespace {

using analysis::AmplitudeDecibels;
using analysis::MeasureTone;
using analysis::NoiseBand;
using analysis::ToneMeasurement;
using analysis::Weighting;
using analysis::WeightingGain;

double Db(double ratio) {
  return AmplitudeDecibels(ratio);
}

// The A-weighting as IEC 61672-1 Annex E states it, with the poles and the
// normalisation printed there (20.598997, 107.65265, 737.86223 and
// 12194.217 Hz; A1000 = -2.000 dB): independent of the code's derivation.
double AWeightingAsPrinted(double f) {
  const double f1 = 20.598997, f2 = 107.65265, f3 = 737.86223, f4 = 12194.217;
  const double ff = f * f;
  const double ra = f4 * f4 * ff * ff /
                    ((ff + f1 * f1) * std::sqrt((ff + f2 * f2) * (ff + f3 * f3)) * (ff + f4 * f4));
  return 20 * std::log10(ra) + 2.000;
}

TEST(Weighting, CurvesFollowTheirStandards) {
  // IEC 61672-1 Table 3 at the exact base-ten mid-band frequencies, and the
  // printed formula everywhere (its A1000 is rounded to 1 mdB).
  const struct {
    int band;  // 1000 * 10^(band/10) Hz
    double db;
  } aTable[] = {{-20, -70.4}, {-17, -50.5}, {-15, -39.4}, {-12, -26.2}, {-10, -19.1},
                {-3, -3.2},   {0, 0.0},     {3, 1.2},     {6, 1.0},     {9, -1.1},
                {11, -4.3},   {12, -6.6},   {13, -9.3}};
  for (const auto& row : aTable) {
    const double hz = 1000 * std::pow(10.0, row.band / 10.0);
    SCOPED_TRACE(hz);
    EXPECT_NEAR(Db(WeightingGain(Weighting::kA, hz)), row.db, 0.05);
  }
  for (double hz = 10; hz < 96000; hz *= 1.07)
    EXPECT_NEAR(Db(WeightingGain(Weighting::kA, hz)), AWeightingAsPrinted(hz), 0.002) << hz;

  // ITU-R BS.468-4 Table 1, to its tolerance where that is narrowest
  // (0.2 dB from 1 kHz to 12.5 kHz), and to 0.3 dB elsewhere.
  const struct {
    double hz, db;
  } ituTable[] = {{31.5, -29.9}, {63, -23.9},  {100, -19.8},  {200, -13.8},   {400, -7.8},
                  {800, -1.9},   {1000, 0.0},  {2000, 5.6},   {3150, 9.0},    {4000, 10.5},
                  {5000, 11.7},  {6300, 12.2}, {7100, 12.0},  {8000, 11.4},   {9000, 10.1},
                  {10000, 8.1},  {12500, 0.0}, {14000, -5.3}, {16000, -11.7}, {20000, -22.2},
                  {31500, -42.7}};
  for (const auto& row : ituTable) {
    SCOPED_TRACE(row.hz);
    EXPECT_NEAR(Db(WeightingGain(Weighting::kItu468, row.hz)), row.db,
                row.hz >= 1000 && row.hz <= 12500 ? 0.2 : 0.3);
  }
  EXPECT_EQ(WeightingGain(Weighting::kNone, 30000), 1.0);
}

// The share of a white noise's power that a band through a weighting keeps,
// integrated from the weighting's formula.
double WeightedShare(double low, double high, double rate, bool aWeighted) {
  const int steps = 200000;
  double sum = 0;
  for (int i = 0; i < steps; ++i) {
    const double f = low + (high - low) * (i + 0.5) / steps;
    const double g = aWeighted ? std::pow(10.0, AWeightingAsPrinted(f) / 20) : 1.0;
    sum += g * g;
  }
  return sum * (high - low) / steps / (rate / 2);
}

std::vector<double> GaussianNoise(std::size_t n, double rms, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> gauss(0.0, rms);
  std::vector<double> x(n);
  for (double& v : x) v = gauss(random);
  return x;
}

std::vector<double> Plus(std::vector<double> a, const std::vector<double>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
  return a;
}

// White noise of a known RMS beside a tone: THD+N is the noise's share in
// the band, through the weighting; the whole band to half the rate read
// 0.8 dB high at 48 kHz.
TEST(NoiseBand, WhiteNoiseReadsItsShareOfTheBand) {
  const double rate = 48000, sigma = 1e-4, amplitude = 0.5;
  const auto x =
      Plus(Sines({{amplitude, 997, 0.2}}, rate, 8 * 48000), GaussianNoise(8 * 48000, sigma, 5));
  const struct {
    NoiseBand band;
    bool aWeighted;
  } cases[] = {
      {{20, 20000, Weighting::kNone}, false},
      {{20, 20000, Weighting::kA}, true},
      {{400, 8000, Weighting::kNone}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(analysis::DescribeBand(c.band));
    const std::optional<ToneMeasurement> tone = MeasureTone(x, rate, c.band);
    ASSERT_TRUE(tone);
    const double noise =
        sigma * std::sqrt(WeightedShare(c.band.low, c.band.high, rate, c.aWeighted));
    EXPECT_NEAR(Db(tone->thdPlusNoise), Db(noise / (amplitude / std::sqrt(2.0))), 0.1);
    EXPECT_NEAR(Db(tone->bandNoise), Db(noise), 0.1);
    EXPECT_NEAR(Db(tone->snr), Db(std::sqrt(0.5) / noise), 0.1);
    EXPECT_EQ(tone->band.weighting, c.band.weighting);
  }
  // The unweighted band reads 0.79 dB below the noise at every frequency.
  const std::optional<ToneMeasurement> tone = MeasureTone(x, rate);
  ASSERT_TRUE(tone);
  EXPECT_NEAR(Db(tone->thdPlusNoise) - Db(sigma / (amplitude / std::sqrt(2.0))),
              10 * std::log10(19980.0 / 24000), 0.1);
}

// What lies outside the band counts for nothing: a 30 kHz spur at -40 dBFS
// in a 96 kHz file (which read -34 dB over the whole band) and a harmonic at
// 21 kHz; a harmonic inside counts towards THD+N and SINAD, not SNR.
TEST(NoiseBand, OnlyTheBandCounts) {
  const double rate = 96000, sigma = 1e-7, amplitude = 0.5;
  const double h2 = amplitude * 1e-3;  // -60 dB at 6 kHz
  const auto x = Plus(Sines({{amplitude, 3000, 0.4},
                             {h2, 6000, 1.0},
                             {amplitude * 1e-2, 21000, 2.0},
                             {0.01, 30000, 0.7}},
                            rate, 96000),
                      GaussianNoise(96000, sigma, 9));
  const std::optional<ToneMeasurement> tone = MeasureTone(x, rate);
  ASSERT_TRUE(tone);
  const double noiseSquare = sigma * sigma * 19980 / 48000;
  const double fundamentalSquare = amplitude * amplitude / 2;
  EXPECT_NEAR(Db(tone->thdPlusNoise),
              10 * std::log10((noiseSquare + h2 * h2 / 2) / fundamentalSquare), 0.1);
  EXPECT_NEAR(Db(tone->snr), 10 * std::log10(0.5 / noiseSquare), 0.1);
  EXPECT_NEAR(Db(tone->sinad),
              10 * std::log10((fundamentalSquare + noiseSquare + h2 * h2 / 2) /
                              (noiseSquare + h2 * h2 / 2)),
              0.1);
  EXPECT_FALSE(tone->dynamicRange) << "the tone lies at -6 dBFS";

  // The spur alone, in 24-bit noise: the band reads the noise, 100 dB below
  // what it read over the whole band.
  const auto spur = Plus(Sines({{amplitude, 1000, 0.4}, {0.01, 30000, 0.7}}, rate, 96000),
                         GaussianNoise(96000, sigma, 3));
  const std::optional<ToneMeasurement> quiet = MeasureTone(spur, rate);
  ASSERT_TRUE(quiet);
  EXPECT_NEAR(Db(quiet->thdPlusNoise), 10 * std::log10(noiseSquare / fundamentalSquare), 0.1);
  EXPECT_NEAR(Db(quiet->noise), Db(0.01 / std::sqrt(2.0)), 0.1)
      << "the noise floor still spans every frequency";
}

// A 16-bit file with triangular dither of 2 LSB peak to peak: the noise is
// LSB^2/12 of rounding and LSB^2/6 of dither, and AES17's dynamic range with
// the -60 dBFS tone is a full-scale sine over it in the band.
TEST(NoiseBand, DynamicRangeOfADitheredSixteenBitFile) {
  const double rate = 44100, lsb = std::ldexp(1.0, -15);
  std::mt19937_64 random(21);
  std::uniform_real_distribution<double> uniform(-0.5, 0.5);
  auto x = Sines({{1e-3, 997, 0.1}}, rate, 4 * 44100);
  for (double& v : x) v = lsb * std::nearbyint(v / lsb + uniform(random) + uniform(random));
  for (const bool aWeighted : {false, true}) {
    SCOPED_TRACE(aWeighted ? "A-weighted" : "unweighted");
    const std::optional<ToneMeasurement> tone =
        MeasureTone(x, rate, {20, 20000, aWeighted ? Weighting::kA : Weighting::kNone});
    ASSERT_TRUE(tone);
    ASSERT_TRUE(tone->dynamicRange);
    const double noise = lsb / 2 * std::sqrt(WeightedShare(20, 20000, rate, aWeighted));
    EXPECT_NEAR(Db(*tone->dynamicRange), Db(std::sqrt(0.5) / noise), 0.5);
    // No harmonics: the noise is all there is.
    EXPECT_NEAR(Db(*tone->dynamicRange), Db(tone->snr), 0.05);
  }
}

}  // namespace
}  // namespace sonavel::test
