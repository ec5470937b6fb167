#include "signal/generate_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "signal/error.h"
#include "signal/exact_sample.h"
#include "signal/gain.h"
#include "signal/runtime_math.h"
#include "tests/support/error_message.h"

namespace sonavel {
namespace {

constexpr Waveform kSine = Waveform::kSine;
constexpr Waveform kSquare = Waveform::kSquare;
constexpr Waveform kTriangular = Waveform::kTriangular;

std::vector<int> Samples(const SignalBuffer& buffer) {
  std::vector<int> samples;
  for (std::size_t i = 0; i + 1 < buffer.Size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(buffer.Data()[i] | (buffer.Data()[i + 1] << 8)));
  }
  return samples;
}

std::vector<int> Generate(int f0, int f1, int count, Waveform waveform, long double decibels) {
  SignalBuffer buffer;
  GenerateSignal({SourceOf(waveform, f0, f1), count, GainOf(decibels)}, buffer);
  EXPECT_EQ(buffer.Size(), 2 * static_cast<std::size_t>(std::max(count, 0)));
  return Samples(buffer);
}

std::vector<int> Head(const std::vector<int>& v, std::size_t n) {
  return {v.begin(), v.begin() + n};
}
std::vector<int> Tail(const std::vector<int>& v, std::size_t n) {
  return {v.end() - n, v.end()};
}

// Sign changes over the last `samples` samples, as a frequency in hertz.
double EndFrequency(const std::vector<int>& v, int samples) {
  int changes = 0;
  for (std::size_t i = v.size() - samples; i + 1 < v.size(); ++i) {
    if ((v[i] < 0) != (v[i + 1] < 0)) ++changes;
  }
  return changes / 2.0 * 44100.0 / samples;
}

TEST(GenerateSignal, ConstantSineAt1000Hz) {
  const std::vector<int> v = Generate(1000, 1000, 44100, kSine, 0);
  ASSERT_EQ(v.size(), 44100U);
  EXPECT_EQ(Head(v, 5), (std::vector<int>{4653, 9211, 13583, 17679, 21418}));
  EXPECT_EQ(v.back(), 0);  // the loop seam: sample N closes a whole number of cycles
  EXPECT_EQ(*std::max_element(v.begin(), v.end()), 32767);
  EXPECT_EQ(*std::min_element(v.begin(), v.end()), -32767);
}

TEST(GenerateSignal, MinusFullScaleIsStoredLowByteFirst) {
  SignalBuffer buffer;
  GenerateSignal({SourceOf(kSine, 1000, 1000), 44100, GainOf(0)}, buffer);
  const std::vector<int> v = Samples(buffer);
  const std::size_t at = std::find(v.begin(), v.end(), -32767) - v.begin();
  ASSERT_LT(at, v.size());
  EXPECT_EQ(buffer.Data()[2 * at], 0x01);
  EXPECT_EQ(buffer.Data()[2 * at + 1], 0x80);
}

TEST(GenerateSignal, SquareAtMinusSixDecibelsHasTwoValuesAndStartsHigh) {
  for (int hertz : {0, 1, 1000, 12345, 22049}) {
    SignalBuffer buffer;
    GenerateSignal({SourceOf(kSquare, hertz, hertz), 44100, GainOf(-6)}, buffer);
    ASSERT_GE(buffer.Size(), 2U);
    EXPECT_EQ(buffer.Data()[0], 0x26) << hertz;
    EXPECT_EQ(buffer.Data()[1], 0x40) << hertz;
    for (int s : Samples(buffer)) ASSERT_TRUE(s == 16422 || s == -16422) << hertz << ": " << s;
  }
}

TEST(GenerateSignal, SquareIsHighOnEveryWholeCycle) {
  const std::vector<int> v = Generate(1000, 1000, 44100, kSquare, 0);
  for (std::size_t m = 441; m <= v.size(); m += 441) ASSERT_EQ(v[m - 1], 32767) << "m = " << m;
}

TEST(GenerateSignal, TriangleAtMinusTwentyDecibelsNeverReachesItsPeak) {
  const std::vector<int> v = Generate(1000, 1000, 44100, kTriangular, -20);
  EXPECT_EQ(Head(v, 5), (std::vector<int>{297, 594, 892, 1189, 1486}));
  EXPECT_EQ(*std::max_element(v.begin(), v.end()), 3269);
  EXPECT_EQ(*std::min_element(v.begin(), v.end()), -3269);
}

TEST(GenerateSignal, TriangleOnQuarterCyclesMeetsFullScale) {
  const std::vector<int> v = Generate(11025, 11025, 44100, kTriangular, 0);
  const int cycle[] = {32767, 0, -32767, 0};
  for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], cycle[i % 4]) << "sample " << i + 1;
}

TEST(GenerateSignal, TriangleMeetsFullScaleOnlyAtOddFrequencies) {
  const std::vector<int> odd = Generate(441, 441, 44100, kTriangular, 0);
  for (std::size_t m = 1; m <= odd.size(); ++m) {
    const bool peak = m >= 25 && (m - 25) % 50 == 0;
    const int expected = (m - 25) % 100 == 0 ? 32767 : -32767;
    if (peak) {
      ASSERT_EQ(odd[m - 1], expected) << "m = " << m;
    } else {
      ASSERT_NE(std::abs(odd[m - 1]), 32767) << "m = " << m;
    }
  }
  const std::vector<int> v1001 = Generate(1001, 1001, 44100, kTriangular, 0);
  const auto first =
      std::find_if(v1001.begin(), v1001.end(), [](int s) { return std::abs(s) == 32767; });
  EXPECT_EQ(first - v1001.begin() + 1, 1575);
  for (int even : {440, 1000, 10000}) {
    const std::vector<int> v = Generate(even, even, 44100, kTriangular, 0);
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](int s) { return std::abs(s) == 32767; }), 0)
        << even;
  }
}

TEST(GenerateSignal, MinusOneHundredDecibelsIsSilence) {
  for (Waveform waveform : {kSine, kSquare, kTriangular}) {
    const std::vector<int> v = Generate(1000, 1000, 44100, waveform, -100);
    EXPECT_EQ(std::count(v.begin(), v.end(), 0), 44100) << IndexOf(waveform);
  }
}

TEST(GenerateSignal, SweepFrom100To10000HzOverThreeSeconds) {
  const std::vector<int> sine = Generate(100, 10000, 3 * 44100, kSine, 0);
  EXPECT_EQ(Head(sine, 3), (std::vector<int>{467, 934, 1402}));
  EXPECT_EQ(Tail(sine, 3), (std::vector<int>{-9436, -32418, 0}));
  EXPECT_NEAR(EndFrequency(sine, 2205), 10000, 150);

  const std::vector<int> triangle = Generate(100, 10000, 3 * 44100, kTriangular, 0);
  EXPECT_EQ(Head(triangle, 3), (std::vector<int>{297, 595, 894}));
  EXPECT_EQ(Tail(triangle, 3), (std::vector<int>{12781, -6390, 0}));
  EXPECT_NEAR(EndFrequency(triangle, 2205), 19900, 300);

  const std::vector<int> square = Generate(100, 10000, 3 * 44100, kSquare, 0);
  EXPECT_NEAR(EndFrequency(square, 2205), 19900, 300);
}

struct EmptyCase {
  int count;
  Waveform waveform;
};

class GenerateNothing : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(GenerateNothing, LeavesTheBufferAsItWas) {
  SignalBuffer buffer;
  buffer.Extend(2)[0] = 42;
  GenerateSignal({SourceOf(GetParam().waveform, 1000, 1000), GetParam().count, GainOf(0)}, buffer);
  ASSERT_EQ(buffer.Size(), 2U);
  EXPECT_EQ(buffer.Data()[0], 42);
}

INSTANTIATE_TEST_SUITE_P(Table, GenerateNothing,
                         ::testing::Values(EmptyCase{0, kSine}, EmptyCase{-44100, kSquare},
                                           EmptyCase{INT_MIN, kTriangular},
                                           EmptyCase{44100, WaveformAt(5)},
                                           EmptyCase{44100, WaveformAt(-1)}));

// GainOf gives none above 1; a gain made otherwise still has defined samples.
constexpr long double kPlus100Decibels = 1e5L;  // exact in a held real

TEST(GenerateSignal, GainsAboveFullScaleWrapToSixteenBits) {
  // 10^0.3 · 32767 = 65378.7: the sample is 65379, stored as its low 16 bits.
  SignalBuffer buffer;
  GenerateSignal({SourceOf(kSquare, 1000, 1000), 44100, Power(10.0L, 0.3L)}, buffer);
  EXPECT_EQ(Samples(buffer)[0], 65379 - 65536);
}

TEST(GenerateSignal, ASampleBeyond32BitsStopsWithTheSamplesSoFar) {
  SignalBuffer buffer;
  EXPECT_EQ(test::ErrorMessageOf([&] {
              GenerateSignal({SourceOf(kSine, 1000, 1000), 44100, kPlus100Decibels}, buffer);
            }),
            kInvalidFloatingPointOperation);
  // sin(2π·1000·m/44100)·10^5·32767 first passes 2^31 on the sixth sample.
  EXPECT_EQ(buffer.Size(), 10U);
}

TEST(GenerateSignal, AnErrorLateInALongSignalKeepsExactlyTheSamplesBeforeIt) {
  // A slow sine sweep from 0 Hz at +100 dB first leaves the 32-bit range
  // after tens of thousands of samples; everything before that sample stays.
  const SignalDefinition slow{SourceOf(kSine, 0, 1), 441000, kPlus100Decibels};
  const long double peak = slow.Gain * 32767;
  std::size_t firstBad = 1;
  for (;; ++firstBad) {
    const long double m = firstBad;
    const long double phase =
        2 * std::numbers::pi_v<long double> * (m * m / (2 * 441000.0L)) / 44100;
    if (std::fabs(peak * std::sin(phase)) >= 2147483647.5L) break;
  }
  ASSERT_GT(firstBad, 40000U);
  SignalBuffer buffer;
  EXPECT_THROW(GenerateSignal(slow, buffer), Error);
  EXPECT_EQ(buffer.Size(), 2 * (firstBad - 1));
}

TEST(GenerateSignal, ASignalThatCanNeverFitFailsBeforeAnyWork) {
  for (int count : {INT_MAX, 1073741824}) {
    SignalBuffer buffer;
    EXPECT_EQ(test::ErrorMessageOf([&] {
                GenerateSignal({SourceOf(kSine, 1000, 1000), count, GainOf(0)}, buffer);
              }),
              kOutOfMemoryExpandingStream)
        << count;
    EXPECT_TRUE(buffer.Empty());
  }
  SignalBuffer small(100);
  GenerateSignal({SourceOf(kSine, 1000, 1000), 50, GainOf(0)}, small);  // exactly fits
  EXPECT_EQ(small.Size(), 100U);
  EXPECT_THROW(GenerateSignal({SourceOf(kSine, 1000, 1000), 1, GainOf(0)}, small), Error);
  EXPECT_EQ(small.Size(), 100U);
}

TEST(GenerateSignal, ExtremeFrequenciesStayDefined) {
  const std::int32_t extremes[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
  for (Waveform waveform : {kSine, kSquare, kTriangular}) {
    for (std::int32_t f0 : extremes) {
      for (std::int32_t f1 : extremes) {
        SignalBuffer buffer;
        GenerateSignal({SourceOf(waveform, f0, f1), 64, GainOf(0)}, buffer);
        ASSERT_EQ(buffer.Size(), 128U);
        for (int s : Samples(buffer)) ASSERT_LE(std::abs(s), 32767) << f0 << " " << f1;
      }
    }
  }
}

// A constant sine at exactly half the rate would be zeros throughout: it is
// refused before any sample, in any format; a square wave there, a sweep to
// there, and the sine a hertz below are made.
TEST(GenerateSignal, ASineAtHalfTheRateIsRefused) {
  for (const SignalFormat format : {SignalFormat{44100, 1, SampleEncoding::kInteger16},
                                    SignalFormat{96000, 2, SampleEncoding::kFloat32}}) {
    const std::int32_t half = format.sampleRate / 2;
    SignalDefinition sine{SourceOf(kSine, half, half), 100, GainOf(0)};
    sine.Channels = format.channels == 2 ? ChannelMap::Both() : ChannelMap::Mono();
    SignalBuffer buffer(format);
    EXPECT_EQ(test::ErrorMessageOf([&] { GenerateSignal(sine, buffer); }), kSilentHalfRateSine);
    EXPECT_EQ(buffer.Size(), 0u);
    std::get<ToneSource>(sine.Source).Law = SweepLaw::kLogarithmic;
    EXPECT_EQ(test::ErrorMessageOf([&] { GenerateSignal(sine, buffer); }), kSilentHalfRateSine);
    for (const SignalDefinition& made :
         {SignalDefinition{SourceOf(kSquare, half, half), 100, GainOf(0)},
          SignalDefinition{SourceOf(kSine, half - 1000, half), 100, GainOf(0)},
          SignalDefinition{SourceOf(kSine, half - 1, half - 1), 100, GainOf(0)}}) {
      SignalDefinition p = made;
      p.Channels = sine.Channels;
      SignalBuffer other(format);
      GenerateSignal(p, other);
      EXPECT_EQ(other.Size(), 100u * format.BytesPerFrame());
    }
  }
}

TEST(RuntimeMath, SineBeyondTheInstructionRangeIsZero) {
  EXPECT_EQ(x87::Sin(0x1p63L), 0.0L);
  EXPECT_EQ(x87::Sin(-0x1p63L), 0.0L);
  EXPECT_NE(x87::Sin(0x1p62L), 0.0L);
  EXPECT_EQ(x87::Sin(0.0L), 0.0L);
}

TEST(RuntimeMath, RoundToIntegerTakesTiesToEven) {
  const struct {
    long double x;
    long long rounded;
  } cases[] = {{2.5L, 2},
               {3.5L, 4},
               {-2.5L, -2},
               {-3.5L, -4},
               {0.5L, 0},
               {-0.5L, 0},
               {2.5L - 0x1p-62L, 2},
               {2.5L + 0x1p-62L, 3},
               {32767.5L, 32768},
               {-32766.5L, -32766},
               {0x1p63L, LLONG_MIN},  // beyond the range: the integer indefinite
               {std::numeric_limits<long double>::quiet_NaN(), LLONG_MIN}};
  for (const auto& c : cases)
    EXPECT_EQ(x87::RoundToInteger(c.x), c.rounded) << static_cast<double>(c.x);
}

// The reciprocal of the sample rate is the constant nearest 1/n, also under
// a control word that would round a division otherwise.
TEST(RuntimeMath, ReciprocalIsTheNearestExtendedValue) {
  EXPECT_EQ(x87::Reciprocal(44100), 1.0L / 44100);
  EXPECT_EQ(x87::Reciprocal(1), 1.0L);
  EXPECT_EQ(x87::Reciprocal(0x80000000u), 0x1p-31L);
  for (std::uint32_t n :
       {3u, 7u, 8000u, 11025u, 48000u, 96000u, 192000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    volatile long double divisor = n;
    EXPECT_EQ(x87::Reciprocal(n), 1.0L / divisor) << n;
  }
  const unsigned short original = x87::ControlWord();
  x87::LoadControlWord(0x007F);  // 24-bit precision
  volatile long double divisor = 44100;
  const long double rounded = 1.0L / divisor;
  const long double reciprocal = x87::Reciprocal(44100);
  x87::LoadControlWord(original);
  EXPECT_NE(rounded, 1.0L / 44100) << "the control word changes nothing here: no test";
  EXPECT_EQ(reciprocal, 1.0L / 44100);
}

TEST(TriangleValue, FollowsTheSine) {
  EXPECT_EQ(TriangleValue(0.0L), 0.0L);
  EXPECT_NEAR(static_cast<double>(TriangleValue(x87::kTwoPi / 12)), 1.0 / 3, 1e-11);
  EXPECT_NEAR(static_cast<double>(TriangleValue(-x87::kTwoPi / 12)), -1.0 / 3, 1e-11);
  EXPECT_NEAR(static_cast<double>(TriangleValue(x87::kTwoPi * 5 / 12)), 1.0 / 3, 1e-11);
}

TEST(SquareValue, ZeroCountsAsPositive) {
  EXPECT_EQ(SquareValue(0.0L), 1);
  EXPECT_EQ(SquareValue(-0.0L), 1);
  EXPECT_EQ(SquareValue(1e-30L), 1);
  EXPECT_EQ(SquareValue(-1e-30L), -1);
}

}  // namespace
}  // namespace sonavel
