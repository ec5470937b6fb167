// The periodic signals against their definitions, recomputed here in
// binary128 from the formulas in their headers: whole buffers, at every
// encoding, rounded once (ties to even).

#include <gtest/gtest.h>
#include <quadmath.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <tuple>
#include <vector>

#include "signal/band_limited_wave.h"
#include "signal/error.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "signal/imd_pair.h"
#include "signal/maximum_length_sequence.h"
#include "signal/multitone.h"
#include "signal/periodic_source.h"
#include "signal/polarity_pulse.h"
#include "signal/signal_definition.h"
#include "signal/tone_burst.h"
#include "signal/turn_sine.h"

namespace sonavel {
namespace {

using Quad = __float128;
const Quad kPiQ = 4 * atanq(1);

Quad SinTurns(std::int64_t turns, std::int64_t period) {
  const std::int64_t r = ((turns % period) + period) % period;
  return sinq(2 * kPiQ * static_cast<Quad>(r) / static_cast<Quad>(period));
}

Quad Hann(std::int64_t turns, std::int64_t period) {
  const Quad s = sinq(kPiQ * static_cast<Quad>(turns) / static_cast<Quad>(period));
  return s * s;
}

constexpr SampleEncoding kEncodings[] = {SampleEncoding::kInteger16, SampleEncoding::kInteger24,
                                         SampleEncoding::kInteger32, SampleEncoding::kFloat32};

// Sample i of a one-channel buffer, as a real of its code.
long double SampleAt(const SignalBuffer& buffer, std::size_t i) {
  const std::uint8_t* p = buffer.Data() + i * BytesPerSample(buffer.Format().encoding);
  switch (buffer.Format().encoding) {
    case SampleEncoding::kInteger16:
      return static_cast<std::int16_t>(p[0] | p[1] << 8);
    case SampleEncoding::kInteger24:
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16)
                                       << 8) >>
             8;
    case SampleEncoding::kInteger32: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case SampleEncoding::kFloat32: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
  return 0;
}

// The correct rounding of x for the encoding: to the nearest integer or
// float, ties to even. `near` is set when x lies within `slack` (the error
// bound of an extended-precision computation, about 2^-60 of the peak) of a
// tie, where either neighbour is right; a float of a value within `slack`
// of 0 (a sum that cancels, computed 0 or a few units of 2^-64) is near too.
long double Rounded(Quad x, SampleEncoding encoding, Quad slack, bool& near) {
  if (encoding == SampleEncoding::kFloat32) {
    const float f = static_cast<float>(x);
    const float other = std::nextafter(f, static_cast<Quad>(f) < x ? 2.0f : -2.0f);
    const Quad tie = (static_cast<Quad>(f) + static_cast<Quad>(other)) / 2;
    near = fabsq(x - tie) < slack || fabsq(x) < slack;
    return f + 0.0f;
  }
  const Quad below = floorq(x);
  const Quad fraction = x - below;
  near = fabsq(fraction - static_cast<Quad>(0.5)) < slack;
  Quad r = below;
  if (fraction > static_cast<Quad>(0.5) ||
      (fraction == static_cast<Quad>(0.5) && fmodq(below, 2) != 0))
    r = below + 1;
  return static_cast<long double>(r);
}

// Expects every sample of `buffer` to be the rounding of peak·ideal(m) (m
// from `first`), and at most `nearAllowed` samples near a tie.
void ExpectBuffer(const SignalBuffer& buffer, std::int64_t first, long double gain,
                  const std::function<Quad(std::int64_t m)>& ideal, int nearAllowed = 2) {
  const SampleEncoding encoding = buffer.Format().encoding;
  const Quad peak = static_cast<Quad>(gain * FullScaleOf(encoding));
  const std::size_t count = buffer.Size() / BytesPerSample(encoding);
  const Quad slack = peak * static_cast<Quad>(1e-17);
  int nearTies = 0;
  int wrong = 0;
  for (std::size_t i = 0; i < count; ++i) {
    bool near = false;
    const Quad x = peak * ideal(first + static_cast<std::int64_t>(i));
    const long double expected = Rounded(x, encoding, slack, near);
    const long double actual = SampleAt(buffer, i);
    if (near) {
      if (fabsq(x) >= slack) ++nearTies;
      if (fabsq(static_cast<Quad>(actual) - x) >
          fabsq(static_cast<Quad>(expected) - x) * 1.01 + slack)
        ++wrong;
    } else if (actual != expected) {
      if (++wrong <= 3)
        ADD_FAILURE() << "sample " << first + static_cast<std::int64_t>(i) << ": " << actual
                      << " instead of " << expected;
    }
  }
  EXPECT_EQ(wrong, 0) << DescribeFormat(buffer.Format());
  EXPECT_LE(nearTies, nearAllowed);
}

// A periodic signal of N samples at this gain, with its envelope.
SignalDefinition Periodic(SharedPeriod period, long double gain, std::int64_t n,
                          const Envelope& envelope = {}) {
  SignalDefinition signal;
  signal.Source = PeriodicSource{std::move(period), "test"};
  signal.Gain = gain;
  signal.SampleCount = static_cast<std::int32_t>(n);
  signal.Envelope = envelope;
  return signal;
}

SignalDefinition Periodic(std::vector<long double> period, long double gain, std::int64_t n,
                          const Envelope& envelope = {}) {
  return Periodic(SharedPeriod(std::move(period)), gain, n, envelope);
}

SignalBuffer Make(const SignalDefinition& signal, SampleEncoding encoding, int rate,
                  std::int64_t first, std::int64_t count) {
  SignalBuffer buffer(SignalFormat{rate, 1, encoding});
  GenerateSamples(signal, first, count, buffer);
  return buffer;
}

TEST(TurnSine, IsTheSineOfItsTurnsAndExactAtItsRationalValues) {
  for (const std::int64_t period : {12LL, 48000LL, 44100LL, 7LL, 1000003LL}) {
    const SineTable table(period);
    for (std::int64_t k = -period; k < 2 * period; k += std::max<std::int64_t>(1, period / 997)) {
      const long double s = SineOfTurns(k, period);
      EXPECT_EQ(table.Value(k), s) << k << "/" << period;
      EXPECT_LE(fabsq(static_cast<Quad>(s) - SinTurns(k, period)), static_cast<Quad>(4e-19))
          << k << "/" << period;
    }
  }
  const long double exact[12] = {0, 0.5L, 0, 1, 0, 0.5L, 0, -0.5L, 0, -1, 0, -0.5L};
  for (int k = 0; k < 12; ++k) {
    if (exact[k] == 0 && k % 6 != 0) continue;  // irrational
    EXPECT_EQ(SineOfTurns(k * 4000, 48000), exact[k]) << k;
  }
  EXPECT_EQ(CosineOfTurns(1, 6), 0.5L);
  EXPECT_EQ(HannOfTurns(1, 4), 0.5L);
  EXPECT_EQ(HannOfTurns(1, 3), 0.75L);
}

TEST(Multitone, PinsWholePeriodsAtEveryEncoding) {
  const Multitone multitone{{50, 400, 997, 1000, 3150, 10000, 19999, 20000}};
  const int rate = 48000;
  const MultitonePeriod period = MultitonePeriodOf(multitone, rate);
  // The sum, its peak S, from the definition.
  const auto n = static_cast<std::int64_t>(multitone.frequencies.size());
  std::vector<Quad> sum(rate, 0);
  for (std::int64_t i = 0; i < n; ++i) {
    const auto p = static_cast<std::int64_t>(
        floorq(static_cast<Quad>(rate) * i * i / (2 * n) + static_cast<Quad>(0.5)));
    for (std::int64_t j = 0; j < rate; ++j)
      sum[j] += SinTurns(multitone.frequencies[i] * j + p, rate);
  }
  Quad peak = 0;
  for (const Quad s : sum) peak = std::max(peak, fabsq(s));
  EXPECT_LE(fabsq(static_cast<Quad>(period.toneAmplitude) - 1 / peak), static_cast<Quad>(1e-17));
  const long double gain = GainOf(-3);
  for (const SampleEncoding encoding : kEncodings) {
    // A second and a half, from sample 20000: across the period's end.
    const SignalBuffer buffer =
        Make(Periodic(SharedPeriod(period.values, period.refinement), gain, 200000), encoding, rate,
             20000, 72000);
    ExpectBuffer(buffer, 20000, gain, [&](std::int64_t m) { return sum[(m - 1) % rate] / peak; });
  }
}

// Each tone of the default multitone at its stated level within 0.01 dB, by
// its DFT bin over the whole period, and the crest factor of the samples as
// stated.
TEST(Multitone, EachToneIsAtItsLevelAndTheCrestFactorIsAsStated) {
  const int rate = 44100;
  const Multitone multitone{ThirdOctaveTones()};
  ASSERT_EQ(multitone.frequencies.size(), 31U);
  ASSERT_EQ(MultitoneProblem(multitone, rate), "");
  const MultitonePeriod period = MultitonePeriodOf(multitone, rate);
  EXPECT_GT(period.crestFactor, 2.0L);
  EXPECT_LT(period.crestFactor, 5.0L);  // 31 equal tones in random phases: about 4 and more
  const long double gain = GainOf(-6);
  const SignalBuffer buffer =
      Make(Periodic(SharedPeriod(period.values, period.refinement), gain, rate),
           SampleEncoding::kInteger16, rate, 1, rate);
  std::vector<long double> x(rate);
  long double samplePeak = 0;
  long double squares = 0;
  for (int j = 0; j < rate; ++j) {
    x[j] = SampleAt(buffer, j) / FullScaleOf(SampleEncoding::kInteger16);
    samplePeak = std::max(samplePeak, std::fabs(x[j]));
    squares += x[j] * x[j];
  }
  const long double crest = samplePeak / std::sqrt(squares / rate);
  EXPECT_NEAR(20 * std::log10(crest), 20 * std::log10(period.crestFactor), 0.01L);
  EXPECT_NEAR(samplePeak, gain, 1.0L / 32767);
  const long double stated = 20 * std::log10(gain * period.toneAmplitude);
  for (const std::int32_t f : multitone.frequencies) {
    long double re = 0;
    long double im = 0;
    for (int j = 0; j < rate; ++j) {
      re += x[j] * std::cos(2 * M_PIl * ((static_cast<std::int64_t>(f) * j) % rate) / rate);
      im += x[j] * std::sin(2 * M_PIl * ((static_cast<std::int64_t>(f) * j) % rate) / rate);
    }
    const long double amplitude = 2 * std::sqrt(re * re + im * im) / rate;
    EXPECT_NEAR(20 * std::log10(amplitude), stated, 0.01L) << f << " Hz";
  }
}

// The quick period within its bound of the definition's extended sum at
// every sample, and the bound far below any encoding's step.
TEST(Multitone, TheQuickPeriodIsWithinItsBoundOfTheDefinition) {
  for (const int rate : {44100, 192000}) {
    const MultitonePeriod period = MultitonePeriodOf({ThirdOctaveTones()}, rate);
    ASSERT_TRUE(period.refinement.exact);
    EXPECT_LT(period.refinement.bound, 1e-13L);
    long double worst = 0;
    for (std::int64_t j = 0; j < rate; ++j) {
      const long double exact = period.refinement.exact(j);
      worst = std::max(worst, std::fabs(period.values[j] - exact));
      ASSERT_LE(std::fabs(period.values[j] - exact), period.refinement.bound) << j;
      ASSERT_LE(std::fabs(exact), 1.0L) << j;
    }
    EXPECT_GT(worst, 0.0L);  // the quick sum is not the extended one: the bound is needed
  }
}

TEST(Multitone, RefusesWhatCannotBeMade) {
  EXPECT_EQ(MultitoneProblem({{100, 200, 100}}, 48000), "the tones must be distinct");
  EXPECT_EQ(MultitoneProblem({{100, 24000}}, 48000),
            "a tone of 24000 Hz is not between 1 Hz and half the rate (24000 Hz)");
  EXPECT_EQ(MultitoneProblem({{}}, 48000), "there are no tones");
  EXPECT_EQ(LogSpacedTones(2), (std::vector<std::int32_t>{20, 20000}));
  EXPECT_EQ(LogSpacedTones(4), (std::vector<std::int32_t>{20, 200, 2000, 20000}));
  EXPECT_TRUE(LogSpacedTones(400).empty());  // 20 and 20.35 Hz share a hertz
}

TEST(ImdPair, PinsBothStandardPairsOverSeveralPeriods) {
  for (const auto& [pair, rate, period] :
       {std::tuple{kSmptePair, 44100, 2205}, std::tuple{kCcifPair, 48000, 48},
        std::tuple{ImdPair{250, 8020, 2500}, 96000, 9600}}) {
    const std::vector<long double> values = ImdPairPeriod(pair, rate);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(period));
    const Quad ratio = static_cast<Quad>(pair.ratioThousandths) / 1000;
    const auto ideal = [&](std::int64_t m) {
      return (ratio * SinTurns(pair.low * (m - 1), rate) + SinTurns(pair.high * (m - 1), rate)) /
             (ratio + 1);
    };
    for (const SampleEncoding encoding : kEncodings) {
      const long double gain = GainOf(-1);
      ExpectBuffer(Make(Periodic(values, gain, 10 * period), encoding, rate, 1, 3 * period + 7), 1,
                   gain, ideal);
    }
  }
}

TEST(ToneBurst, PinsTheSixAndAHalfCycleBurstAndItsGap) {
  const int rate = 48000;
  const ToneBurst burst{1000, 6500, 10};
  ASSERT_EQ(ToneBurstProblem(burst, rate), "");
  EXPECT_EQ(BurstSamples(burst, rate), 312);  // 6.5 ms
  EXPECT_EQ(BurstPeriodSamples(burst, rate), 312 + 480);
  const auto ideal = [&](std::int64_t m) -> Quad {
    const std::int64_t j = (m - 1) % 792;
    if (j >= 312) return 0;
    return SinTurns(1000 * j, rate) * Hann(j, 312);
  };
  // A burst whose length is not whole samples: 3.3 cycles of 997 Hz at 44100.
  const ToneBurst odd{997, 3300, 2};
  EXPECT_EQ(BurstSamples(odd, 44100), 146);  // 145.97... samples
  const auto oddIdeal = [&](std::int64_t m) -> Quad {
    const std::int64_t j = (m - 1) % (146 + 88);
    if (j >= 146) return 0;
    const Quad t = static_cast<Quad>(j) / 44100;
    const Quad window = sinq(kPiQ * t * 997 / (static_cast<Quad>(33) / 10));
    return SinTurns(997 * j, 44100) * window * window;
  };
  for (const SampleEncoding encoding : kEncodings) {
    const long double gain = GainOf(-2);
    const SignalDefinition signal =
        Periodic(ToneBurstCarrier(burst, rate), gain, 3 * 792, {0, ToneBurstWindow(burst, rate)});
    ExpectBuffer(Make(signal, encoding, rate, 1, 3 * 792), 1, gain, ideal);
    const SignalDefinition oddSignal =
        Periodic(ToneBurstCarrier(odd, 44100), gain, 3 * 234, {0, ToneBurstWindow(odd, 44100)});
    ExpectBuffer(Make(oddSignal, encoding, 44100, 1, 3 * 234), 1, gain, oddIdeal);
  }
}

TEST(BandLimitedWave, PinsTheOddHarmonicSumsBelowHalfTheRate) {
  for (const auto& [shape, f, rate] : {std::tuple{BandLimitedShape::kSquare, 1000, 44100},
                                       std::tuple{BandLimitedShape::kTriangle, 1000, 44100},
                                       std::tuple{BandLimitedShape::kSquare, 7000, 48000},
                                       std::tuple{BandLimitedShape::kTriangle, 60, 48000}}) {
    const BandLimitedWave wave{shape, f};
    const std::int64_t period = rate / std::gcd(rate, f);
    std::vector<Quad> sum(period, 0);
    for (std::int64_t j = 0; j < period; ++j) {
      for (std::int64_t k = 1; 2 * k * f < rate; k += 2) {
        const Quad s = SinTurns(k * f * j, rate);
        sum[j] +=
            shape == BandLimitedShape::kSquare ? s / k : ((k / 2) % 2 == 0 ? s : -s) / (k * k);
      }
    }
    Quad peak = 0;
    for (const Quad s : sum) peak = std::max(peak, fabsq(s));
    for (const SampleEncoding encoding : kEncodings) {
      ExpectBuffer(Make(Periodic(BandLimitedPeriod(wave, rate), 1.0L, 2 * period), encoding, rate,
                        1, 2 * period),
                   1, 1.0L, [&](std::int64_t m) { return sum[(m - 1) % period] / peak; });
    }
  }
  EXPECT_EQ(HarmonicsOf({BandLimitedShape::kSquare, 1000}, 48000), 12);  // 1, 3, ..., 23
  EXPECT_EQ(HarmonicsOf({BandLimitedShape::kSquare, 7999}, 48000), 2);   // 1, 3
  EXPECT_EQ(HarmonicsOf({BandLimitedShape::kSquare, 8000}, 48000), 1);   // 24 kHz is not below
}

// Every order's period: each window of n samples is a different non-zero
// state, which only a maximal sequence has; order 10's autocorrelation is
// -1 at every lag but 0.
TEST(MaximumLengthSequence, EveryOrderIsMaximal) {
  for (int order = kLowestMlsOrder; order <= kHighestMlsOrder; ++order) {
    const std::vector<long double> v = MlsPeriodOf(order);
    const std::int64_t p = MlsPeriod(order);
    ASSERT_EQ(static_cast<std::int64_t>(v.size()), p);
    EXPECT_EQ(v[0], 1.0L);
    std::vector<bool> seen(static_cast<std::size_t>(p + 1), false);
    std::uint32_t window = 0;
    for (std::int64_t j = 0; j < p + order - 1; ++j) {
      window = ((window << 1) | (v[j % p] > 0 ? 1U : 0U)) & ((1U << order) - 1);
      if (j < order - 1) continue;
      ASSERT_NE(window, 0U) << order;
      ASSERT_FALSE(seen[window]) << "order " << order << " repeats at " << j;
      seen[window] = true;
    }
    EXPECT_EQ(std::count(v.begin(), v.end(), 1.0L), p / 2 + 1) << order;
  }
  const std::vector<long double> v = MlsPeriodOf(10);
  for (std::int64_t lag = 1; lag < 1023; ++lag) {
    long double sum = 0;
    for (std::int64_t j = 0; j < 1023; ++j) sum += v[j] * v[(j + lag) % 1023];
    ASSERT_EQ(sum, -1.0L) << lag;
  }
  const long double gain = GainOf(-6);
  for (const SampleEncoding encoding : kEncodings) {
    ExpectBuffer(
        Make(Periodic(v, gain, 2046), encoding, 48000, 1, 2046), 1, gain,
        [&](std::int64_t m) { return static_cast<Quad>(v[(m - 1) % 1023]); }, 0);
  }
}

TEST(PolarityPulse, PinsThePulseAndItsExactTies) {
  for (const int rate : {44100, 48000, 192000}) {
    const std::int64_t lobe = PolarityLobeSamples(rate);
    const auto ideal = [&](std::int64_t m) -> Quad {
      const std::int64_t j = (m - 1) % (rate / 2);
      if (j < lobe) return Hann(j, lobe);
      if (j < 5 * lobe) return -Hann(j - lobe, 4 * lobe) / 4;
      return 0;
    };
    const std::vector<long double> period = PolarityPulsePeriod(rate);
    long double sum = 0;
    for (const long double v : period) sum += v;
    EXPECT_LE(std::fabs(sum), 1e-15L);
    for (const SampleEncoding encoding : kEncodings) {
      ExpectBuffer(Make(Periodic(period, 1.0L, rate), encoding, rate, 1, rate), 1, 1.0L, ideal, 12);
    }
  }
  // At 48 kHz, L = 48: sin²(π/4) = 1/2 at sample 13 lies halfway between two
  // codes, and goes to the even one.
  const SignalBuffer buffer = Make(Periodic(PolarityPulsePeriod(48000), 1.0L, 100),
                                   SampleEncoding::kInteger16, 48000, 13, 1);
  EXPECT_EQ(SampleAt(buffer, 0), 16384);  // 16383.5
}

TEST(PeriodicSignal, ALoopIsTheNearestWholePeriods) {
  EXPECT_EQ(WholePeriodSamples(62400, 15000), 60000);                   // 4.16 periods
  EXPECT_EQ(WholePeriodSamples(67500, 15000), 75000);                   // a half up
  EXPECT_EQ(WholePeriodSamples(100, 15000), 15000);                     // at least one
  EXPECT_EQ(WholePeriodSamples(INT32_MAX, 1048575), 2048LL * 1048575);  // within 32 bits
}

// On one channel of two, with a fade: the other channel silent, the fade's
// weight applied once before the rounding.
TEST(PeriodicSignal, IsPlacedAndFadedByTheSynthesis) {
  const std::vector<long double> period = ImdPairPeriod(kSmptePair, 48000);
  const long double gain = GainOf(-6);
  SignalDefinition signal = Periodic(period, gain, 5000, {100});
  signal.Channels = ChannelMap::Right();
  SignalBuffer stereo(SignalFormat{48000, 2, SampleEncoding::kInteger24});
  GenerateSignal(signal, stereo);
  ASSERT_EQ(stereo.Size(), 6U * 5000);
  SignalBuffer right(SignalFormat{48000, 1, SampleEncoding::kInteger24});
  for (std::size_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(stereo.Data()[6 * i] | stereo.Data()[6 * i + 1] | stereo.Data()[6 * i + 2], 0);
    std::memcpy(right.Extend(3), stereo.Data() + 6 * i + 3, 3);
  }
  ExpectBuffer(right, 1, gain, [&](std::int64_t m) {
    const std::int64_t j = std::min(m - 1, 5000 - m);
    const Quad fade = j < 100 ? Hann(j, 200) : 1;
    return static_cast<Quad>(period[(m - 1) % period.size()]) * fade;
  });
}

// The fade's rational weights, 1/2 at j = F/2 and 1/4, 3/4 at j = F/3, 2F/3,
// in the encodings of the ideal rule: a value weighed onto a tie goes to even,
// whichever side that is. In floats v = 1 + 2^-24 lies half way between 1 and
// 1 + 2^-23, and v/2 half way between 1/2 and 1/2 + 2^-24; in 24 bits the
// values are whole numbers (k/8388607 times the full scale).
TEST(PeriodicSignal, TheFadesRationalWeightsRoundTiesToEven) {
  const long double v = 1.0L + 0x1p-24L;
  const long double fullScale = FullScaleOf(SampleEncoding::kInteger24);
  const struct {
    std::vector<long double> period;
    std::int64_t fadeFrames;
    SampleEncoding encoding;
    std::vector<long double> expected;  // N = 8 samples
  } cases[] = {
      {{v, -v}, 2, SampleEncoding::kFloat32, {0, -0.5L, 1, -1, 1, -1, 0.5L, 0}},
      // 5/2 = 2.5 goes down to 2.
      {{5 / fullScale}, 2, SampleEncoding::kInteger24, {0, 2, 5, 5, 5, 5, 2, 0}},
      // 10/4 = 2.5 down to 2, 6·3/4 = 4.5 down to 4; 6/4 = 1.5 and 10·3/4 = 7.5 up.
      {{6 / fullScale, 10 / fullScale}, 3, SampleEncoding::kInteger24, {0, 2, 4, 10, 6, 8, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DescribeFormat(SignalFormat{48000, 1, c.encoding}) + ", fade " +
                 std::to_string(c.fadeFrames));
    const SignalBuffer buffer =
        Make(Periodic(c.period, 1.0L, 8, {c.fadeFrames}), c.encoding, 48000, 1, 8);
    ASSERT_EQ(buffer.Size(), 8U * BytesPerSample(c.encoding));
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(SampleAt(buffer, i), c.expected[i]) << i + 1;
  }
}

}  // namespace
}  // namespace sonavel
