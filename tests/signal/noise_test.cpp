// The noises' values, before their level: the same whatever the stretch and
// however many at a time the processor computes them, and of unit power.

#include "signal/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "signal/gain.h"
#include "tests/support/error_message.h"
#include "tests/support/fourier.h"

namespace sonavel {
namespace {

std::vector<double> Values(const SignalDefinition& p, int rate, std::int64_t first,
                           std::int64_t count) {
  std::vector<double> values(static_cast<std::size_t>(count));
  NoiseValues(p, rate, first, count, values.data());
  return values;
}

SignalDefinition Noise(Waveform waveform, std::int32_t count) {
  SignalDefinition p{SourceOf(waveform, 0, 0), count, GainOf(-20)};
  std::get<NoiseSource>(p.Source).Seed = 99;
  return p;
}

// Each value alone (one pair at a time) is the value in a long stretch (eight
// pairs at a time where the processor can), to the last bit; a filtered
// noise asked from anywhere, before or after the last stretch, is the same.
TEST(NoiseValues, EveryStretchGivesTheSameValuesToTheLastBit) {
  for (const Waveform waveform : {Waveform::kWhiteNoise, Waveform::kPinkNoise}) {
    for (const std::int32_t band : {0, 1}) {
      SignalDefinition p = Noise(waveform, 20000);
      if (band)
        std::get<NoiseSource>(p.Source).BandLow = 300,
        std::get<NoiseSource>(p.Source).BandHigh = 3000;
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
    SignalDefinition p = Noise(waveform, 100000);
    std::get<NoiseSource>(p.Source).Seed =
        5;  // a noise of its own: its filter starts from sample 1
    const std::vector<double> wide = Values(p, 96000, 1, 100000);
    NarrowNoiseForTests(true);
    std::get<NoiseSource>(p.Source).Seed =
        6;  // made afresh, one at a time, then compared under its own seed
    const std::vector<double> narrowOther = Values(p, 96000, 1, 100000);
    std::get<NoiseSource>(p.Source).Seed = 5;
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
// The squared magnitude of a fourth-order Butterworth edge made by the
// bilinear transform, prewarped: with Ω = tan(π·f/rate),
// 1/(1 + (Ωc/Ω)^8) for the high-pass at fc, 1/(1 + (Ω/Ωc)^8) for the low-pass.
double ButterworthPower(double f, double edge, int rate, bool high) {
  const double ratio = std::tan(M_PI * edge / rate) / std::tan(M_PI * f / rate);
  return 1 / (1 + std::pow(high ? ratio : 1 / ratio, 8));
}

// A filtered noise is its white period (the looped white noise of the same
// seed) filtered circularly: bin by bin its spectrum is the white one's times
// one response, the same for every seed, so no seam is left where the period
// repeats. The response of a band is the two Butterworth edges, -3 dB at LO
// and HI; pink noise without a band falls 3 dB an octave from 20 Hz to
// min(20 kHz, 0.45·rate), with next to nothing below 20 Hz.
TEST(PeriodicNoise, IsItsWhitePeriodFilteredCircularly) {
  constexpr std::int32_t kN = 1 << 15;
  const struct {
    Waveform waveform;
    std::int32_t low, high;
    int rate;
  } cases[] = {
      {Waveform::kWhiteNoise, 40, 80, 44100},      {Waveform::kWhiteNoise, 20, 20000, 96000},
      {Waveform::kWhiteNoise, 1000, 22050, 44100}, {Waveform::kPinkNoise, 0, 0, 44100},
      {Waveform::kPinkNoise, 0, 0, 192000},        {Waveform::kPinkNoise, 500, 2500, 48000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + ":" + std::to_string(c.high) + " at " +
                 std::to_string(c.rate) + (c.waveform == Waveform::kPinkNoise ? " pink" : ""));
    std::vector<std::complex<double>> response[2];
    for (const std::uint64_t seed : {7, 8}) {
      SignalDefinition p = Noise(c.waveform, kN);
      std::get<NoiseSource>(p.Source).Seed = seed, std::get<NoiseSource>(p.Source).BandLow = c.low,
      std::get<NoiseSource>(p.Source).BandHigh = c.high;
      SignalDefinition white = Noise(Waveform::kWhiteNoise, kN);
      std::get<NoiseSource>(white.Source).Seed = seed, white.Looped = true;
      const auto y = test::TransformOf(Values(p, c.rate, 1, kN));
      const auto w = test::TransformOf(Values(white, c.rate, 1, kN));
      for (std::int32_t k = 0; k <= kN / 2; ++k) response[seed - 7].push_back(y[k] / w[k]);
    }
    const auto frequency = [&](std::int32_t k) { return static_cast<double>(k) * c.rate / kN; };
    // The band's middle (or 1 kHz) as the reference of the shapes.
    const double middle = c.low > 0 ? std::sqrt(1.0 * c.low * std::min(c.high, c.rate / 2)) : 1000;
    const auto reference = static_cast<std::int32_t>(std::lround(middle * kN / c.rate));
    const std::complex<double> ratio = response[0][reference] / response[1][reference];
    double below20 = 0, total = 0;
    for (std::int32_t k = 1; k <= kN / 2; ++k) {
      const double f = frequency(k);
      const double power = std::norm(response[0][k]) / std::norm(response[0][reference]);
      // (Where the response is 60 dB down or more, rounding counts.)
      if (power > 1e-6) {
        ASSERT_LT(std::abs(response[0][k] / response[1][k] / ratio - 1.0), 1e-6) << f << " Hz";
      }
      // The edges: the band's, or pink noise's own.
      const bool pink = c.waveform == Waveform::kPinkNoise;
      const double low = c.low > 0 ? c.low : kPinkBandLow;
      const double high = c.low > 0 ? c.high : PinkBandHigh(c.rate);
      const auto edges = [&](double at) {
        return ButterworthPower(at, low, c.rate, true) *
               (2 * high < c.rate ? ButterworthPower(at, high, c.rate, false) : 1.0);
      };
      const double shape = edges(f) / edges(middle) * (pink ? middle / f : 1.0);
      if (pink && f >= low && f <= high) {
        // Pink: -3 dB an octave within 0.3 dB, beyond the edges.
        EXPECT_NEAR(10 * std::log10(power / shape), 0, 0.3) << f << " Hz";
      } else if (!pink && shape > 1e-4) {
        EXPECT_NEAR(power / shape, 1.0, 1e-4) << f << " Hz";
      }
      total += power;  // the share of the white bin's power the filter keeps
      if (f < 20) below20 += power;
    }
    if (c.low == 0) {
      EXPECT_LT(below20 / total, 0.02);
    }
  }
}

// Brown noise is its white period through the integrator, its pole at 1 Hz,
// and the band 20 Hz .. min(20 kHz, 0.45·rate), circularly: bin by bin the
// white one's times that response; -6 dB an octave between the edges.
TEST(PeriodicNoise, BrownIsTheWhitePeriodIntegrated) {
  constexpr std::int32_t kN = 1 << 15;
  for (const int rate : {44100, 96000}) {
    SCOPED_TRACE(rate);
    SignalDefinition p = Noise(Waveform::kWhiteNoise, kN);
    std::get<NoiseSource>(p.Source).Colour = NoiseColour::kBrown;
    std::get<NoiseSource>(p.Source).Seed = 11;
    SignalDefinition white = Noise(Waveform::kWhiteNoise, kN);
    std::get<NoiseSource>(white.Source).Seed = 11, white.Looped = true;
    const auto y = test::TransformOf(Values(p, rate, 1, kN));
    const auto w = test::TransformOf(Values(white, rate, 1, kN));
    const double a = std::exp(-2 * M_PI / rate);
    const auto expected = [&](std::int32_t k) {
      const double f = static_cast<double>(k) * rate / kN;
      const double c = 5 - std::sqrt(24.0);
      const std::complex<double> z = std::polar(1.0, -2 * M_PI * k / kN);
      const std::complex<double> integrator = (1.0 + c * z) / ((1.0 + c) * (1.0 - a * z));
      return std::norm(integrator) * ButterworthPower(f, kPinkBandLow, rate, true) *
             ButterworthPower(f, PinkBandHigh(rate), rate, false);
    };
    const auto reference = static_cast<std::int32_t>(std::lround(1000.0 * kN / rate));
    const double scale = std::norm(y[reference] / w[reference]) / expected(reference);
    for (std::int32_t k = 1; k <= kN / 2; ++k) {
      const double f = static_cast<double>(k) * rate / kN;
      const double power = std::norm(y[k] / w[k]);
      if (expected(k) / expected(reference) > 1e-6) {
        ASSERT_NEAR(power / (scale * expected(k)), 1.0, 1e-6) << f << " Hz";
      }
      const double at = static_cast<double>(reference) * rate / kN;  // about 1 kHz
      if (f >= 80 && f <= 10000) {  // -6 dB an octave, the edges far
        EXPECT_NEAR(10 * std::log10(power / std::norm(y[reference] / w[reference])),
                    -20 * std::log10(f / at), 0.1)
            << f << " Hz";
      }
    }
  }
}

// Every filtered or looped noise is exactly of zero mean and unit RMS over
// its N samples, however short; a plain white noise that is not looped keeps
// the values of its generator.
TEST(PeriodicNoise, HasZeroMeanAndUnitRmsOverEveryPass) {
  for (const std::int32_t n : {44, 4410, 44100, 220500}) {
    for (const int kind : {0, 1, 2, 3}) {
      SignalDefinition p = Noise(kind == 0 ? Waveform::kWhiteNoise : Waveform::kPinkNoise, n);
      if (kind == 0) p.Looped = true;
      if (kind == 2)
        p.Looped = true, std::get<NoiseSource>(p.Source).BandLow = 100,
        std::get<NoiseSource>(p.Source).BandHigh = 1000;
      if (kind == 3)
        p.Source = SourceOf(Waveform::kWhiteNoise), std::get<NoiseSource>(p.Source).BandLow = 1,
        std::get<NoiseSource>(p.Source).BandHigh = 50;
      SCOPED_TRACE(std::to_string(n) + " samples, kind " + std::to_string(kind));
      const std::vector<double> v = Values(p, 44100, 1, n);
      long double sum = 0, squares = 0;
      for (const double x : v) sum += x, squares += static_cast<long double>(x) * x;
      EXPECT_LT(std::fabs(static_cast<double>(sum / n)), 1e-12);
      EXPECT_NEAR(static_cast<double>(squares / n), 1.0, 1e-12);
    }
  }
  SignalDefinition plain = Noise(Waveform::kWhiteNoise, 4410);
  SignalDefinition looped = plain;
  looped.Looped = true;
  EXPECT_NE(Values(plain, 44100, 1, 1)[0], Values(looped, 44100, 1, 1)[0]);
}

// A band whose two edges would overlap is refused, naming the narrowest one
// the filters make from its low edge.
TEST(NarrowBandMessage, NamesTheNarrowestBand) {
  const struct {
    std::int32_t low, high;
    int rate;
    const char* message;
  } cases[] = {
      {5000, 5001, 44100,
       "the band 5000:5001 is narrower than its filters can make: the narrowest from 5000 Hz is "
       "5000:10000"},
      {15000, 20000, 44100,
       "the band 15000:20000 is narrower than its filters can make: the narrowest from 15000 Hz is "
       "15000:22050"},
      {40, 79, 96000,
       "the band 40:79 is narrower than its filters can make: the narrowest from 40 Hz is 40:80"},
      {40, 80, 44100, ""},
      {15000, 22050, 44100, ""},
      {20, 20000, 48000, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NarrowBandMessage(c.low, c.high, c.rate), c.message);
    SignalDefinition p = Noise(Waveform::kWhiteNoise, 1000);
    std::get<NoiseSource>(p.Source).BandLow = c.low,
    std::get<NoiseSource>(p.Source).BandHigh = c.high;
    const std::string thrown = test::ErrorMessageOf([&] {
      CheckNoiseLevel(p, {c.rate, 1, SampleEncoding::kInteger16});
    });
    EXPECT_EQ(thrown, *c.message ? c.message : "no error");
  }
}

TEST(CheckNoiseLevel, NamesTheHighestLevelThatDoesNotClip) {
  const SignalFormat format{44100, 1, SampleEncoding::kInteger24};
  SignalDefinition p = Noise(Waveform::kPinkNoise, 44100);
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
  p.Source = SourceOf(Waveform::kSine);  // a tone is not checked here
  p.Gain = GainOf(0);
  EXPECT_EQ(test::ErrorMessageOf([&] { CheckNoiseLevel(p, format); }), "no error");
}

}  // namespace
}  // namespace sonavel
