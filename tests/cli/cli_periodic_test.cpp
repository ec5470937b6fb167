// The periodic signals through sonavel-cli: each option gives the signal
// its definition gives (the library's bytes), the multitone's crest factor
// and tone level are told as its samples have them, and what cannot be made
// is refused before any work.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "signal/band_limited_wave.h"
#include "signal/gain.h"
#include "signal/imd_pair.h"
#include "signal/maximum_length_sequence.h"
#include "signal/multitone.h"
#include "signal/periodic_source.h"
#include "signal/polarity_pulse.h"
#include "signal/signal_definition.h"
#include "signal/tone_burst.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/test_directory.h"

namespace sonavel::test {
namespace {

struct Case {
  std::vector<std::string> arguments;
  std::function<SharedPeriod(int rate)> period;
  SignalFormat format;
  std::int64_t samples;
  long double level;
  ChannelMap channels = ChannelMap::Mono();
  std::int64_t fade = 0;
  std::string note = "";
  std::optional<BurstWindow> burst = std::nullopt;
};

std::string Expected(const Case& c) {
  SignalDefinition signal;
  signal.Source = PeriodicSource{c.period(c.format.sampleRate), "expected"};
  signal.Gain = GainOf(c.level);
  signal.SampleCount = static_cast<std::int32_t>(c.samples);
  signal.Envelope = {c.fade, c.burst};
  signal.Channels = c.channels;
  SignalBuffer buffer(c.format);
  GenerateSignal(signal, buffer);
  return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

TEST(CliPeriodic, EachSignalIsItsDefinitionsBytes) {
  constexpr SampleEncoding k16 = SampleEncoding::kInteger16;
  constexpr SampleEncoding k24 = SampleEncoding::kInteger24;
  const std::vector<Case> cases = {
      {{"-w", "imd", "-d", "0.5", "-l", "-3"},
       [](int rate) { return SharedPeriod(ImdPairPeriod(kSmptePair, rate)); },
       {44100, 1, k16},
       22050,
       -3},
      {{"--imd", "ccif", "-r", "96000", "-b", "24", "-c", "left"},
       [](int rate) { return SharedPeriod(ImdPairPeriod(kCcifPair, rate)); },
       {96000, 2, k24},
       96000,
       0,
       ChannelMap::Left()},
      {{"-w", "imd", "--imd", "250:8020:2.5", "-b", "float", "-d", "0.25"},
       [](int rate) {
         return SharedPeriod(ImdPairPeriod({250, 8020, 2500}, rate));
       },
       {44100, 1, SampleEncoding::kFloat32},
       11025,
       0},
      {{"-w", "burst", "-f", "2000", "--burst", "6.5:20", "-r", "48000", "-c", "both"},
       [](int rate) {
         return SharedPeriod(ToneBurstCarrier({2000, 6500, 20}, rate));
       },
       {48000, 2, k16},
       48000,
       0,
       ChannelMap::Both(),
       0,
       "",
       ToneBurstWindow({2000, 6500, 20}, 48000)},
      {{"-w", "square-bl", "-f", "997", "-b", "32", "-d", "0.2", "--fade", "10"},
       [](int rate) {
         return SharedPeriod(BandLimitedPeriod({BandLimitedShape::kSquare, 997}, rate));
       },
       {44100, 1, SampleEncoding::kInteger32},
       8820,
       0,
       ChannelMap::Mono(),
       441},
      {{"-w", "triangle-bl", "-f", "440", "-l", "-10", "-c", "right"},
       [](int rate) {
         return SharedPeriod(BandLimitedPeriod({BandLimitedShape::kTriangle, 440}, rate));
       },
       {44100, 2, k16},
       44100,
       -10,
       ChannelMap::Right()},
      {{"-w", "mls", "--order", "12", "-l", "-6"},
       [](int) { return SharedPeriod(MlsPeriodOf(12)); },
       {44100, 1, k16},
       4095,
       -6,
       ChannelMap::Mono(),
       0,
       "the sequence lasts its period, 4095 samples (0.093 s)"},
      {{"-w", "mls", "-d", "0.2"},
       [](int) { return SharedPeriod(MlsPeriodOf(16)); },
       {44100, 1, k16},
       8820,
       0},
      {{"-w", "polarity", "-r", "48000", "-b", "24"},
       [](int rate) { return SharedPeriod(PolarityPulsePeriod(rate)); },
       {48000, 1, k24},
       48000,
       0},
      {{"-w", "multitone", "--tones", "100,1000,10000", "-d", "2"},
       [](int rate) {
         MultitonePeriod p = MultitonePeriodOf({{100, 1000, 10000}}, rate);
         return SharedPeriod(p.values, p.refinement);
       },
       {44100, 1, k16},
       88200,
       0,
       ChannelMap::Mono(),
       0,
       "the multitone's crest factor is 2.378 (7.52 dB); each of its 3 tones peaks at -9.28 dBFS"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-o", "-"});
    const CommandOutput run = RunCli(arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    ASSERT_EQ(run.exitCode, 0) << what << run.err;
    EXPECT_EQ(run.err, c.note.empty() ? "" : "sonavel-cli: note: " + c.note + "\n") << what;
    EXPECT_TRUE(run.out == Expected(c)) << what << ": " << run.out.size() << " bytes";
  }
}

// The default multitone as told: the crest factor of its samples and each
// tone's level by its DFT bin over one second, each within 0.01 dB.
TEST(CliPeriodic, TheMultitoneIsAsTold) {
  const CommandOutput run =
      RunCli({"-w", "multitone", "-l", "-6", "-r", "48000", "-b", "24", "-o", "-"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  double crest = 0;
  double crestDb = 0;
  int tones = 0;
  double toneLevel = 0;
  ASSERT_EQ(std::sscanf(run.err.c_str(),
                        "sonavel-cli: note: the multitone's crest factor is %lf (%lf dB); each "
                        "of its %d tones peaks at %lf dBFS",
                        &crest, &crestDb, &tones, &toneLevel),
            4)
      << run.err;
  EXPECT_EQ(tones, 31);
  const int rate = 48000;
  ASSERT_EQ(run.out.size(), 3U * rate);
  std::vector<double> x(rate);
  double peak = 0;
  double squares = 0;
  for (int j = 0; j < rate; ++j) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(run.out.data()) + 3 * j;
    const std::int32_t code =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) << 8) >>
        8;
    x[j] = code / 8388607.0;
    peak = std::max(peak, std::fabs(x[j]));
    squares += x[j] * x[j];
  }
  EXPECT_NEAR(20 * std::log10(peak / std::sqrt(squares / rate)), crestDb, 0.01);
  EXPECT_NEAR(peak / std::sqrt(squares / rate), crest, 0.001);
  EXPECT_NEAR(20 * std::log10(peak), -6, 0.001);
  for (const std::int32_t f : ThirdOctaveTones()) {
    double re = 0;
    double im = 0;
    for (int j = 0; j < rate; ++j) {
      const double phase =
          2 * M_PI * static_cast<double>((static_cast<std::int64_t>(f) * j) % rate) / rate;
      re += x[j] * std::cos(phase);
      im += x[j] * std::sin(phase);
    }
    EXPECT_NEAR(20 * std::log10(2 * std::hypot(re, im) / rate), toneLevel, 0.01) << f << " Hz";
  }
}

TEST(CliPeriodic, RefusesWhatCannotBeMade) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-w", "multitone", "--tones", "100,30000"},
       "--tones: a tone of 30000 Hz is not between 1 Hz and half the rate (22050 Hz)"},
      {{"-w", "multitone", "--tones", "100,100"}, "--tones: the tones must be distinct"},
      {{"-w", "multitone", "--tones", "400"},
       "--tones: '400' is not a count of tones from 1 to 200 that fall on distinct hertz, or a "
       "list of whole hertz such as 100,1000,10000"},
      {{"-w", "multitone", "-f", "100"}, "--freq: -w multitone has frequencies of its own"},
      {{"-w", "imd", "-s", "20:200"}, "--sweep: -w imd is not swept"},
      {{"--imd", "60:7000"}, "--imd: '60:7000' is not smpte, din, ccif, dfd or F1:F2:RATIO"},
      {{"--imd", "60:60:1"}, "--imd: the two tones must differ"},
      {{"--imd", "ccif", "-w", "sine"}, "--imd needs -w imd"},
      {{"-w", "burst", "--burst", "6.5"},
       "--burst: '6.5' is not CYCLES:GAP_MS, cycles from 0.001 to 1000 with up to three decimals "
       "and a gap of whole milliseconds up to 20000"},
      {{"-w", "burst", "-f", "22050"},
       "--freq: a tone of 22050 Hz is not between 1 Hz and half the rate (22050 Hz)"},
      {{"-w", "burst", "-f", "22051"}, "--freq: '22051' is not a whole number from 1 to 22050"},
      {{"-w", "square-bl", "-f", "22050"},
       "--freq: a tone of 22050 Hz is not between 1 Hz and half the rate (22050 Hz)"},
      {{"-w", "square-bl", "-f", "11", "-r", "192000"},
       "--freq: a band-limited wave of 11 Hz at 192000 Hz takes too long to make: its period of "
       "192000 samples sums 4364 harmonics"},
      {{"-w", "burst", "-f", "100", "--burst", "6.5:19990"},
       "--burst: a burst and its gap last at most 20 s together"},
      {{"-w", "mls", "--order", "21"}, "--order: '21' is not a whole number from 10 to 20"},
      {{"--order", "12"}, "--order needs -w mls"},
      {{"--tones", "3", "-w", "mls"}, "--tones needs -w multitone"},
  };
  for (const auto& [arguments, message] : cases) {
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"-o", "-"});
    const CommandOutput run = RunCli(all);
    EXPECT_EQ(run.exitCode, 2) << message;
    EXPECT_EQ(run.err, "sonavel-cli: " + message + "\n");
    EXPECT_TRUE(run.out.empty()) << message;
  }
}

// analyze --polarity on the pulse as written, and on it inverted and delayed
// (as raw PCM), in the report and the JSON.
// -w brown is the brown noise of its seed and band, at its RMS level.
TEST(CliPeriodic, BrownNoiseIsTheLibrarysBrownNoise) {
  for (const auto& [arguments, band] :
       {std::pair{std::vector<std::string>{"-w", "brown", "-l", "-20", "--seed", "5"},
                  std::pair{0, 0}},
        std::pair{std::vector<std::string>{"-w", "brown", "-l", "-20", "--seed", "5", "--band",
                                           "100:1000"},
                  std::pair{100, 1000}}}) {
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"-o", "-"});
    const CommandOutput run = RunCli(all);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    SignalDefinition brown;
    brown.Source = NoiseSource{NoiseColour::kBrown, 5, band.first, band.second};
    brown.SampleCount = 44100;
    brown.Gain = GainOf(-20);
    SignalBuffer buffer;
    GenerateSignal(brown, buffer);
    EXPECT_TRUE(run.out == std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()))
        << run.out.size();
  }
}

// -w pink-rp200 is the pink noise of 22 Hz to 22 kHz at -20 dBFS RMS, with
// the crest factor its samples have told; it takes no other band.
TEST(CliPeriodic, ThePinkNoiseOfTheCinemaStandard) {
  const CommandOutput run = RunCli({"-w", "pink-rp200", "-b", "24", "-o", "-"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  SignalDefinition pink;
  pink.Source = NoiseSource{NoiseColour::kPink, 1, 22, 22000};
  pink.SampleCount = 44100;
  pink.Gain = GainOf(-20);
  SignalBuffer buffer(SignalFormat{44100, 1, SampleEncoding::kInteger24});
  GenerateSignal(pink, buffer);
  ASSERT_TRUE(run.out == std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()));
  double told = 0;
  ASSERT_EQ(
      std::sscanf(run.err.c_str(), "sonavel-cli: note: the noise's crest factor is %lf", &told), 1)
      << run.err;
  double peak = 0;
  double squares = 0;
  for (std::size_t i = 0; i + 3 <= run.out.size(); i += 3) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(run.out.data()) + i;
    const double x = (static_cast<std::int32_t>(
                          static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) << 8) >>
                      8) /
                     8388607.0;
    peak = std::max(peak, std::fabs(x));
    squares += x * x;
  }
  EXPECT_NEAR(peak / std::sqrt(squares / 44100), told, 0.001);
  EXPECT_NEAR(20 * std::log10(std::sqrt(squares / 44100)), -20, 0.001);
  const CommandOutput banded = RunCli({"-w", "pink-rp200", "--band", "100:1000", "-o", "-"});
  EXPECT_EQ(banded.exitCode, 2);
  EXPECT_EQ(banded.err, "sonavel-cli: --band: pink-rp200 has the band of its standard, 22:22000\n");
}

class CliPolarity : public InTestDirectory {};

TEST_F(CliPolarity, AnalyzeTellsThePolarityOfThePulse) {
  const std::string wav = (dir_ / "pulse.wav").string();
  ASSERT_EQ(RunCli({"-w", "polarity", "-d", "2", "-l", "-6", "-o", wav}).exitCode, 0);
  const CommandOutput report = RunCli({"analyze", "--polarity", wav});
  ASSERT_EQ(report.exitCode, 0) << report.err;
  EXPECT_NE(report.out.find("    polarity        positive (pulse at 0.000 ms, margin 4.0)\n"),
            std::string::npos)
      << report.out;

  const CommandOutput raw = RunCli({"-w", "polarity", "-d", "2", "-b", "24", "-o", "-"});
  ASSERT_EQ(raw.exitCode, 0);
  std::string inverted(3 * 441, '\0');  // 10 ms late
  for (std::size_t i = 0; i + 3 <= raw.out.size(); i += 3) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(raw.out.data()) + i;
    const std::int32_t code =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) << 8) >>
        8;
    const auto negated = static_cast<std::uint32_t>(-code);
    inverted += {static_cast<char>(negated), static_cast<char>(negated >> 8),
                 static_cast<char>(negated >> 16)};
  }
  const std::string pcm = (dir_ / "inverted.pcm").string();
  std::ofstream(pcm, std::ios::binary) << inverted;
  const CommandOutput json = RunCli({"analyze", "--polarity", "--json", "-b", "24", pcm});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("\"polarity\":\"inverted\",\"polarity_ms\":10.000}"), std::string::npos)
      << json.out;
  // A tone has none.
  const std::string tone = (dir_ / "tone.wav").string();
  ASSERT_EQ(RunCli({"-f", "1000", "-o", tone}).exitCode, 0);
  EXPECT_NE(
      RunCli({"analyze", "--polarity", tone}).out.find("    polarity        no polarity pulse\n"),
      std::string::npos);
}

}  // namespace
}  // namespace sonavel::test
