#include "texts/tone_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "signal/error.h"
#include "signal/gain.h"
#include "signal/noise.h"
#include "tests/support/error_message.h"
#include "texts/text_readers.h"

namespace sonavel {
namespace {

std::string ErrorOf(const ToneTexts& texts) {
  return test::ErrorMessageOf([&] { ReadToneTexts(texts); });
}

TEST(ReadToneTexts, AConstantToneIsTheFrequencyTwiceForTheDuration) {
  ToneTexts texts;
  texts.level = "-20";
  texts.frequency = " 440";
  texts.initialFrequency = "abc";  // sweep texts are not read for a constant tone
  texts.finalFrequency = "abc";
  texts.duration = "2";
  texts.waveform = Waveform::kTriangular;
  const SignalDefinition p = ReadToneTexts(texts);
  EXPECT_EQ(std::get<ToneSource>(p.Source).StartFrequency, 440);
  EXPECT_EQ(std::get<ToneSource>(p.Source).FinalFrequency, 440);
  EXPECT_EQ(p.SampleCount, 2 * 44100);
  EXPECT_EQ(WaveformOf(p), Waveform::kTriangular);
  EXPECT_EQ(p.Gain, GainOf(-20));
}

TEST(ReadToneTexts, ASweepRunsFromTheInitialToTheFinalFrequency) {
  const struct {
    const char* duration;
    std::int32_t samples;
  } durations[] = {
      {"4", 4 * 44100},
      {"9", 9 * 44100},
      {"0", 0},
      {"-1", -44100},
      {"$7FFFFFFF", static_cast<std::int32_t>(0x7FFFFFFFu * 44100u)},  // the product wraps
  };
  ToneTexts texts;
  texts.mode = ToneMode::kSweep;
  texts.level = "-6.5";
  texts.levelDecimals = true;
  texts.frequency = "abc";  // the constant tone's text is not read for a sweep
  texts.initialFrequency = "$64";
  texts.finalFrequency = " 20000";
  for (const auto& d : durations) {
    SCOPED_TRACE(d.duration);
    texts.duration = d.duration;
    const SignalDefinition p = ReadToneTexts(texts);
    EXPECT_EQ(p.SampleCount, d.samples);
    EXPECT_EQ(std::get<ToneSource>(p.Source).StartFrequency, 100);
    EXPECT_EQ(std::get<ToneSource>(p.Source).FinalFrequency, 20000);
    EXPECT_EQ(WaveformOf(p), Waveform::kSine);
    EXPECT_EQ(p.Gain, GainOf(-6.5L));
  }
}

TEST(ReadToneTexts, TheLevelFirstThenTheDurationThenTheFrequencies) {
  ToneTexts sweep;
  sweep.mode = ToneMode::kSweep;
  sweep.initialFrequency = "abc";
  sweep.finalFrequency = "12 Hz";
  sweep.duration = "2.5s";
  EXPECT_EQ(ErrorOf(sweep), "'2.5s' is not a valid integer value");
  sweep.duration = "3";
  EXPECT_EQ(ErrorOf(sweep), "'abc' is not a valid integer value");
  sweep.initialFrequency = "100";
  EXPECT_EQ(ErrorOf(sweep), "'12 Hz' is not a valid integer value");
  sweep.level = "1e300";  // a level the command line's decimals cannot hold
  sweep.levelDecimals = true;
  sweep.duration = "x";
  EXPECT_EQ(ErrorOf(sweep), kFloatingPointOverflow);

  ToneTexts constant;
  constant.frequency = "";
  EXPECT_EQ(ErrorOf(constant), "'' is not a valid integer value");
  constant.level = "1e300";
  constant.levelDecimals = true;
  EXPECT_EQ(ErrorOf(constant), kFloatingPointOverflow);
}

// The window's level: the number typed, sign and all, rounded down to a
// whole decibel within -100 to 0. The field shows it on leaving; a synthesis
// before that reads the same.
TEST(WholeLevelOf, KeepsTheSignAndRoundsTowardTheQuieterLevel) {
  const struct {
    const char* text;
    std::int32_t level;
  } cases[] = {
      {"-3.5", -4},      {"-13.3", -14},    {"-20dB", -20},
      {"-100.9", -100},  {"1e1", 0},        {"-1e1", -10},
      {"-0.5", -1},      {"-0", 0},         {"0.5", 0},
      {"5", 0},          {"-250", -100},    {"-37", -37},
      {" -7", -7},       {"-6x", -6},       {"-6 dB", -6},
      {"$FFFFFFFA", -6}, {"2147483648", 0}, {"-2147483649", -100},
      {"-1e5000", -100}, {"1e5000", 0},     {"-1e-5000", 0},
      {"abc", 0},        {"", 0},           {"dB -20", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WholeLevelOf(c.text), c.level);
    ToneTexts texts;
    texts.level = c.text;
    EXPECT_EQ(ReadToneTexts(texts).Gain, GainOf(c.level));
  }
}

// The command line checks its levels itself and keeps their decimals; a
// level above 0 dB is made at 0 dB, never louder.
TEST(ReadToneTexts, LevelsWithDecimalsAreReadAsTyped) {
  ToneTexts texts;
  texts.levelDecimals = true;
  for (const char* level : {"-13.3", "-0.5", "-100.9"}) {
    SCOPED_TRACE(level);
    texts.level = level;
    EXPECT_EQ(ReadToneTexts(texts).Gain, GainOf(ReadRealNumber(level)));
    EXPECT_NE(ReadToneTexts(texts).Gain, GainOf(WholeLevelOf(level)));
  }
  for (const char* louder : {"20", "6", "0.1", "-6x", "764"}) {
    SCOPED_TRACE(louder);
    texts.level = louder;
    EXPECT_EQ(ReadToneTexts(texts).Gain, 1.0L);
  }
}

// A noise too loud to be made whole names the highest level that is: in
// whole decibels for the window, which offers no other, in tenths for the
// command line.
TEST(ReadToneTexts, ANoiseThatWouldClipNamesALevelOfTheCallersSteps) {
  ToneTexts texts;
  texts.waveform = Waveform::kWhiteNoise;
  const auto messageOf = [&] {
    return test::ErrorMessageOf(
        [&] { CheckNoiseLevel(ReadToneTexts(texts), kDefaultSignalFormat); });
  };
  const std::string kept = ": the highest level that does not is ";
  // The command line's message, in tenths.
  texts.levelDecimals = true;
  texts.level = "-10.5";
  const std::string tenths = messageOf();
  ASSERT_EQ(tenths.rfind("The level -10.5 dB would clip this noise" + kept, 0), 0u) << tenths;
  const std::string highestTenths = tenths.substr(tenths.find(kept) + kept.size());
  ASSERT_EQ(highestTenths.substr(highestTenths.size() - 3), " dB");
  ASSERT_EQ(highestTenths[highestTenths.size() - 5], '.') << "not in tenths";
  const long double highest = ReadRealNumber(highestTenths.substr(0, highestTenths.size() - 3));
  ASSERT_LT(highest, -10.5L);
  ASSERT_NE(highest, std::floor(highest)) << "no whole level to round to";
  // The window's: the whole level below it, which its field accepts.
  const auto whole = static_cast<int>(std::floor(highest));
  texts.levelDecimals = false;
  for (const char* level : {"0", "-10.5"}) {
    SCOPED_TRACE(level);
    texts.level = level;
    EXPECT_EQ(messageOf(), "The level " + std::to_string(WholeLevelOf(level)) +
                               " dB would clip this noise" + kept + std::to_string(whole) + " dB");
  }
  texts.level = std::to_string(whole);
  EXPECT_EQ(messageOf(), "no error");
  texts.level = std::to_string(whole + 1);
  EXPECT_NE(messageOf(), "no error");
}

TEST(ReadToneTexts, TheLongestDurationFillsAtMostOneBuffer) {
  for (const SignalFormat& format :
       {kDefaultSignalFormat, SignalFormat{48000, 2, SampleEncoding::kInteger24}}) {
    const std::int32_t longest = MaxDurationSeconds(format);
    const auto bytes = [&](std::int64_t seconds) { return seconds * format.BytesPerSecond(); };
    EXPECT_LE(bytes(longest), static_cast<std::int64_t>(SignalBuffer::kMaxSize));
    EXPECT_GT(bytes(longest + 1), static_cast<std::int64_t>(SignalBuffer::kMaxSize));
  }
}

// Decimal durations: rate·d rounded to the nearest sample, a half up; whole
// seconds as they always were, wrapping included.
TEST(SampleCountOfText, RoundsRateTimesDurationToTheNearestSample) {
  const struct {
    const char* duration;
    int rate;
    std::int32_t samples;
  } cases[] = {
      {"1", 44100, 44100},        {"0.25", 48000, 12000},       {"0.001", 44100, 44},
      {"0.005", 44100, 221},      {"0.015", 44100, 662},        {"2.333", 192000, 447936},
      {"1.0", 88200, 88200},      {"100000", 44100, 115032704}, {"-1", 44100, -44100},
      {"$10", 48000, 16 * 48000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration);
    EXPECT_EQ(SampleCountOfText(c.duration, c.rate), c.samples);
  }
  for (const char* invalid : {"1.", ".5", "0.0001", "1.5s", "-0.5", "1e3", "99999999.5"}) {
    EXPECT_EQ(test::ErrorMessageOf([&] { SampleCountOfText(invalid, 44100); }),
              std::string("'") + invalid + "' is not a valid integer value");
  }
}

// The texts of the format, the channel, the law, the noise and the fade.
TEST(ReadToneTexts, TheNewTextsGiveTheFormatTheLawTheNoiseAndTheFade) {
  ToneTexts texts;
  texts.rate = "96000";
  texts.bits = "float";
  texts.channel = ChannelMap::Right();
  const SignalFormat format = ReadSignalFormat(texts);
  EXPECT_EQ(format, (SignalFormat{96000, 2, SampleEncoding::kFloat32}));
  texts.mode = ToneMode::kSweep;
  texts.logarithmic = true;
  texts.synchronised = true;
  texts.duration = "0.5";
  EXPECT_EQ(ErrorOf(texts), "'0.5' is not a valid integer value");  // the window's
  texts.durationDecimals = true;                                    // the command line's
  texts.fade = "10";
  SignalDefinition p = ReadToneTexts(texts, format);
  EXPECT_EQ(std::get<ToneSource>(p.Source).Law, SweepLaw::kLogarithmicSync);
  EXPECT_EQ(p.Channels, ChannelMap::Right());
  // The synchronised sweep lasts its rounded L: K = 11, 11·ln(100)/100 s.
  EXPECT_EQ(p.SampleCount, 48631);
  EXPECT_EQ(p.Envelope.FadeFrames, 960);
  texts.mode = ToneMode::kConstant;  // no sweep, no exponential law
  texts.waveform = Waveform::kPinkNoise;
  texts.seed = "18446744073709551615";
  texts.band = "40:80";
  p = ReadToneTexts(texts, format);
  EXPECT_EQ(p.Source, SampleSource(NoiseSource{NoiseColour::kPink, UINT64_MAX, 40, 80}));
  texts.fade = "100000";  // at most half the signal
  EXPECT_EQ(ReadToneTexts(texts, format).Envelope.FadeFrames, 24000);

  texts.rate = "44000";
  EXPECT_EQ(test::ErrorMessageOf([&] { ReadSignalFormat(texts); }),
            "'44000' is not a valid integer value");
  texts.seed = "18446744073709551616";
  EXPECT_EQ(ErrorOf(texts), "'18446744073709551616' is not a valid integer value");
}

}  // namespace
}  // namespace sonavel
