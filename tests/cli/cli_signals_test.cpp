// The signals for speakers and rooms through sonavel-cli, read back from its
// raw output: channels, rates, encodings, exponential sweeps, noises, fades.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/alsa_devices.h"
#include "tests/support/digest.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/fourier.h"
#include "tests/support/test_directory.h"
#include "tests/support/wait.h"
#include "tests/support/wav_reader.h"

namespace sonavel::test {
namespace {

namespace fs = std::filesystem;

// The raw samples of a run that writes to standard output; fails the test
// unless it succeeds quietly, or with the one note given.
std::string Raw(std::vector<std::string> arguments, const std::string& note = "") {
  arguments.insert(arguments.end(), {"-o", "-"});
  const CommandOutput run = RunCli(arguments);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, note.empty() ? "" : "sonavel-cli: note: " + note + "\n");
  return run.out;
}

// Samples of `bits` ("16", "24", "32" or "float") as values with full scale 1.
std::vector<double> Decode(const std::string& bytes, const std::string& bits) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::vector<double> values;
  if (bits == "float") {
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      float f;
      std::memcpy(&f, b + i, 4);
      values.push_back(f);
    }
    return values;
  }
  const int size = std::stoi(bits) / 8;
  const double scale = std::ldexp(1.0, std::stoi(bits) - 1) - 1;
  for (std::size_t i = 0; i + size <= bytes.size(); i += size) {
    std::uint32_t word = 0;
    for (int k = 0; k < size; ++k) word |= static_cast<std::uint32_t>(b[i + k]) << (8 * k);
    word <<= 32 - 8 * size;  // sign-extend from the top
    values.push_back(static_cast<double>(static_cast<std::int32_t>(word) >> (32 - 8 * size)) /
                     scale);
  }
  return values;
}

// Times (in samples, from 0 for sample 1) where the signal rises through
// zero, interpolated linearly between samples.
std::vector<double> RisingZeros(const std::vector<double>& x) {
  std::vector<double> zeros;
  for (std::size_t i = 0; i + 1 < x.size(); ++i)
    if (x[i] < 0 && x[i + 1] >= 0) zeros.push_back(i + x[i] / (x[i] - x[i + 1]));
  return zeros;
}

// Every new kind of signal: two runs give the same bytes, and those are the
// recorded ones. The 24-bit, 32-bit and float ones are the bytes of the ideal
// rule's independent reference (tests/signal/ideal_rule_test.cpp), laid out
// in the channels. A change that alters a sample fails here with the new digest;
// record it only when the change of the signal is intended.
TEST(CliSignals, EachSignalIsTheSameBytesEveryRunAndPinned) {
  const struct {
    std::vector<std::string> arguments;
    std::size_t bytes;
    const char* sha256;
    const char* note = "";
  } cases[] = {
      {{"-c", "left", "-r", "48000", "-b", "24", "-f", "997"},
       48000 * 6,
       "f649c79815f3dbdba80799e6e401a373d08010b7ce54adef34b392b15990753e"},
      {{"-c", "right", "-r", "96000", "-b", "32", "-w", "square", "-d", "0.25"},
       24000 * 8,
       "533409a35ba01ab484c98eacf69ab635de342fd3e269a997de53aa17a2aa3f24"},
      {{"-c", "both", "-b", "float", "-w", "triangular", "-l", "-3"},
       44100 * 8,
       "713633403c6de0bc1680d50232c651fd84e296077fc8feb505e8686683ef26a8"},
      {{"-s", "20:20000", "--log", "-d", "2.5", "-r", "88200"},
       220500 * 2,
       "191ed3b8926bc3e7b73b9bdfa9b90da00d3b732433775fc2f3f7f36ab3287754"},
      {{"-s", "100:8000", "--log", "--sync", "-w", "square", "-r", "176400"},
       525633 * 2,
       "85d01eef24aff737cfd3667029cfce83f66819fd27f73cb82afa9daea0987967",
       "the synchronised sweep lasts 2.980 s"},
      {{"-s", "20000:50", "--log", "-w", "triangular", "-b", "24", "-r", "192000", "-d", "1.5"},
       288000 * 3,
       "d975ff01cf16ef5c10e75b614ddb9593d25382ecd01b7171b1eced03ab90afa5"},
      {{"-w", "white", "-l", "-20"},
       44100 * 2,
       "eb2fe9c8a32eab60b3bb17bfa18bb451c39aff560befc34152c73232b4a095e3"},
      {{"-w", "white", "-l", "-15", "--seed", "18446744073709551615", "-b", "float", "-c", "left"},
       44100 * 8,
       "d76c446e07959373f70a374d2f7511d741a0ce9da168c007d58318d88e651d6c"},
      {{"-w", "pink", "-l", "-20", "-d", "3", "-r", "48000", "-b", "24"},
       144000 * 3,
       "5746cab66a37fbdbc541364f40aa83553e99bc0b537824c9b542bdc1a738ca07"},
      {{"-w", "pink", "-l", "-15", "--band", "500:2500", "--seed", "42"},
       44100 * 2,
       "409ef9536002f47debb53e6c869e488488411e50fcb83002024ca43452f4cefd"},
      {{"-w", "white", "-l", "-15", "--band", "40:80", "-r", "96000", "-d", "2"},
       192000 * 2,
       "509a0b4b05c04e3014f3c4b4244872ea72bde443d03a76ac3441074e8ded6266"},
      {{"-f", "440", "--fade", "100", "-d", "0.5"},
       22050 * 2,
       "4c5f8d49e48cc015ce555f8689bc99d3238f1b7ce7b38830774ea82ec6a33396"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    const std::string first = Raw(c.arguments, c.note);
    EXPECT_EQ(first.size(), c.bytes);
    EXPECT_TRUE(first == Raw(c.arguments, c.note)) << "a second run gave other bytes";
    EXPECT_EQ(Sha256Hex({reinterpret_cast<const std::uint8_t*>(first.data()), first.size()}),
              c.sha256);
  }
}

// Left and right: the live channel is the one-channel signal sample for
// sample, the other exact zeros; both: the same sample on each.
TEST(CliSignals, OneChannelIsSilentAndTheOtherTheMonoSignal) {
  for (const char* bits : {"16", "24", "float"}) {
    for (const std::vector<std::string>& signal :
         {std::vector<std::string>{"-s", "100:5000", "--log", "-w", "square"},
          std::vector<std::string>{"-w", "pink", "-l", "-20"}}) {
      SCOPED_TRACE(std::string(bits) + " " + signal[1]);
      std::vector<std::string> base = signal;
      base.insert(base.end(), {"-b", bits, "-d", "0.5"});
      const std::string mono = Raw(base);
      const std::size_t size = std::string(bits) == "float" ? 4 : std::stoul(bits) / 8;
      ASSERT_EQ(mono.size(), 22050 * size);
      for (const char* which : {"left", "right", "both"}) {
        SCOPED_TRACE(which);
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.end(), {"-c", which});
        const std::string stereo = Raw(arguments);
        ASSERT_EQ(stereo.size(), 2 * mono.size());
        std::string left, right;
        for (std::size_t i = 0; i < stereo.size(); i += 2 * size) {
          left += stereo.substr(i, size);
          right += stereo.substr(i + size, size);
        }
        const std::string silence(mono.size(), '\0');
        EXPECT_TRUE(left == (std::string(which) == "right" ? silence : mono));
        EXPECT_TRUE(right == (std::string(which) == "left" ? silence : mono));
      }
    }
  }
}

// At every rate a tone of d seconds has rate·d samples (rounded to the
// nearest for decimals), and its frequency, from the rising zero crossings,
// is the one asked. A 16-bit and a 24-bit tone at 44100 Hz are the same wave.
TEST(CliSignals, EveryRateHasRateTimesDurationSamplesAndTheExactFrequency) {
  for (const int rate : {44100, 48000, 88200, 96000, 176400, 192000}) {
    for (const char* duration : {"1", "0.25", "0.001", "2.333"}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + duration + " s");
      const std::string bytes =
          Raw({"-r", std::to_string(rate), "-d", duration, "-f", "1000", "-b", "24"});
      const long long expected = std::llround(std::stod(duration) * rate);
      ASSERT_EQ(bytes.size(), static_cast<std::size_t>(3 * expected));
      if (expected < rate / 4) continue;
      const std::vector<double> zeros = RisingZeros(Decode(bytes, "24"));
      const double frequency = rate * (zeros.size() - 1) / (zeros.back() - zeros.front());
      EXPECT_NEAR(frequency, 1000.0, 1000.0 * 1e-6);
    }
  }
  const std::vector<double> wide = Decode(Raw({"-b", "24", "-f", "441"}), "24");
  const std::vector<double> narrow = Decode(Raw({"-f", "441"}), "16");
  ASSERT_EQ(wide.size(), narrow.size());
  for (std::size_t i = 0; i < wide.size(); ++i)
    ASSERT_NEAR(wide[i], narrow[i], 0.5 / 32767 + 0.5 / 8388607) << i;
}

// The synchronised sweep's whole number of cycles K = f0·L, rounded from the
// duration asked, L = d/ln(f1/f0), and the samples it then lasts:
// T = (K/f0)·ln(f1/f0), rounded to whole samples.
struct Synchronised {
  double cycles;
  long long samples;
};
Synchronised SynchronisedSweep(double f0, double f1, double seconds, double rate) {
  double cycles = std::round(f0 * seconds / std::log(f1 / f0));
  if (cycles == 0) cycles = f1 > f0 ? 1 : -1;
  return {cycles, std::llround(cycles / f0 * std::log(f1 / f0) * rate)};
}

std::string SynchronisedNote(long long samples, double rate) {
  char text[64];
  std::snprintf(text, sizeof text, "the synchronised sweep lasts %.3f s", samples / rate);
  return text;
}

// The exponential sweep's instantaneous frequency, from the time between
// rising zero crossings, is f0·e^(t/L) within 0.1 %, with L = T/ln(f1/f0),
// or for --sync L = K/f0 and T = L·ln(f1/f0), so that it still ends at f1.
TEST(CliSignals, TheLogarithmicSweepFollowsItsLaw) {
  const double rate = 96000, seconds = 3;
  const struct {
    double f0, f1;
    bool sync;
  } sweeps[] = {{50, 8000, false}, {50, 8000, true}, {8000, 50, true}, {5000, 20, false}};
  for (const auto& sweep : sweeps) {
    const std::string range = std::to_string(static_cast<int>(sweep.f0)) + ":" +
                              std::to_string(static_cast<int>(sweep.f1));
    SCOPED_TRACE(range + (sweep.sync ? " sync" : ""));
    std::vector<std::string> arguments = {"-s", range,   "--log", "-d",   "3",
                                          "-r", "96000", "-b",    "float"};
    if (sweep.sync) arguments.push_back("--sync");
    const Synchronised synchronised = SynchronisedSweep(sweep.f0, sweep.f1, seconds, rate);
    const double samples = sweep.sync ? synchronised.samples : rate * seconds;
    const std::vector<double> x = Decode(
        Raw(arguments, sweep.sync ? SynchronisedNote(synchronised.samples, rate) : ""), "float");
    ASSERT_EQ(x.size(), samples);
    const double L =
        sweep.sync ? synchronised.cycles / sweep.f0 : seconds / std::log(sweep.f1 / sweep.f0);
    EXPECT_NEAR(sweep.f0 * std::exp(samples / rate / L), sweep.f1, sweep.f1 * 1e-4);
    const std::vector<double> zeros = RisingZeros(x);
    ASSERT_GT(zeros.size(), 1000u);
    double worst = 0;
    for (std::size_t k = 0; k + 1 < zeros.size(); ++k) {
      // Sample i (from 0) is at t = (i + 1)/rate.
      const double t = ((zeros[k] + zeros[k + 1]) / 2 + 1) / rate;
      const double measured = rate / (zeros[k + 1] - zeros[k]);
      worst = std::max(worst, std::abs(measured / (sweep.f0 * std::exp(t / L)) - 1));
    }
    EXPECT_LT(worst, 0.001);
  }
}

// Whatever the duration asked, the synchronised sweep lasts the whole samples
// of its rounded L, says so, and ends at f1, never past half the rate: from
// 20 Hz to 20 kHz at 44100 Hz it used to end at 15.7 kHz over 1 to 3 s and
// past 22.05 kHz over 0.5, 1.5, 2.5, 5 and 6 s; from 10 Hz to 22050 Hz over
// 1 s at 220 kHz.
TEST(CliSignals, TheSynchronisedSweepEndsAtItsFinalFrequency) {
  const struct {
    int f0, f1;
    const char* duration;
  } sweeps[] = {{20, 20000, "0.5"}, {20, 20000, "1"}, {20, 20000, "1.5"}, {20, 20000, "2"},
                {20, 20000, "2.5"}, {20, 20000, "3"}, {20, 20000, "5"},   {20, 20000, "6"},
                {10, 22050, "1"},   {20, 22050, "7"}, {22050, 20, "2"}};
  const double rate = 44100;
  for (const auto& sweep : sweeps) {
    const std::string range = std::to_string(sweep.f0) + ":" + std::to_string(sweep.f1);
    SCOPED_TRACE(range + " over " + sweep.duration);
    const Synchronised expected =
        SynchronisedSweep(sweep.f0, sweep.f1, std::stod(sweep.duration), rate);
    // The frequency of its last sample, f0·e^(N·f0/(K·rate)).
    const double last = sweep.f0 * std::exp(expected.samples * sweep.f0 / (expected.cycles * rate));
    const long long samples = expected.samples - (last > rate / 2 ? 1 : 0);
    const std::string bytes = Raw({"-s", range, "--log", "--sync", "-d", sweep.duration},
                                  SynchronisedNote(samples, rate));
    EXPECT_EQ(bytes.size(), 2 * static_cast<std::size_t>(samples));
    const double end = sweep.f0 * std::exp(samples * sweep.f0 / (expected.cycles * rate));
    EXPECT_LE(end, rate / 2);
    EXPECT_NEAR(end, sweep.f1, sweep.f1 * 1e-3);
  }
}

// The power in each third octave from 20 Hz to 20 kHz (Welch: Hann windows
// of 2^16 samples, half overlapping), in dB.
std::vector<double> ThirdOctaves(const std::vector<double>& x, double rate) {
  const std::size_t n = 1 << 16;
  std::vector<double> power(n / 2 + 1, 0.0);
  for (std::size_t start = 0; start + n <= x.size(); start += n / 2) {
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i)
      a[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
    Transform(a);
    for (std::size_t k = 0; k <= n / 2; ++k) power[k] += std::norm(a[k]);
  }
  std::vector<double> bands;
  for (int b = -17; b <= 13; ++b) {  // 1 kHz·2^(b/3): 20 Hz to 20 kHz
    const double centre = 1000 * std::pow(2.0, b / 3.0);
    const double low = centre * std::pow(2.0, -1 / 6.0), high = centre * std::pow(2.0, 1 / 6.0);
    // Each bin counts by the share of its width inside the band.
    const double width = rate / n;
    double sum = 0;
    for (std::size_t k = 1; k < n / 2; ++k) {
      const double f = k * width;
      const double inside = std::min(f + width / 2, high) - std::max(f - width / 2, low);
      if (inside > 0) sum += power[k] * inside / width;
    }
    bands.push_back(10 * std::log10(sum));
  }
  return bands;
}

// Pink noise holds equal power in every third octave (-3 dB an octave in
// density) within ±0.5 dB of the line over 60 s from 31.5 Hz to 16 kHz,
// clear of its edges (-3 dB at 20 Hz and 20 kHz, noise_test.cpp); white
// noise rises 1 dB a third octave.
TEST(CliSignals, PinkNoiseFallsThreeDecibelsAnOctave) {
  for (const char* rate : {"44100", "96000"}) {
    SCOPED_TRACE(rate);
    const std::vector<double> x =
        Decode(Raw({"-w", "pink", "-l", "-20", "-d", "60", "-b", "float", "-r", rate}), "float");
    const std::vector<double> all = ThirdOctaves(x, std::stod(rate));
    const std::vector<double> bands(all.begin() + 2, all.end() - 2);
    double mean = 0;
    for (const double b : bands) mean += b / bands.size();
    for (std::size_t i = 0; i < bands.size(); ++i)
      EXPECT_NEAR(bands[i], mean, 0.5) << "band " << i << " from 31.5 Hz";
  }
  const std::vector<double> white = ThirdOctaves(
      Decode(Raw({"-w", "white", "-l", "-20", "-d", "20", "-b", "float"}), "float"), 44100);
  for (std::size_t i = 1; i < white.size(); ++i)
    EXPECT_NEAR(white[i] - white[i - 1], 1.0, 0.8) << "band " << i;
}

double RmsDecibels(const std::vector<double>& x) {
  double sum = 0;
  for (const double v : x) sum += v * v;
  return 10 * std::log10(sum / x.size());
}

// A noise's level is its RMS; a filtered noise's is exact over the whole
// signal, however short, with no DC (a plain white noise's is its
// generator's). One that would clip is refused with the highest level that
// does not, at which it is made, its peak just within full scale.
TEST(CliSignals, ANoisesLevelIsItsRmsAndAClippingOneIsRefused) {
  const struct {
    std::vector<std::string> arguments;
    const char* bits;
    double tolerance;
  } levels[] = {
      {{"-w", "white", "-l", "-20", "-d", "10"}, "float", 0.05},
      {{"-w", "white", "-l", "-30.5", "-d", "10", "-r", "192000"}, "float", 0.05},
      {{"-w", "pink", "-l", "-20", "-d", "10"}, "float", 0.0001},
      {{"-w", "pink", "-l", "-20", "-d", "1"}, "float", 0.0001},
      {{"-w", "pink", "-l", "-20", "-d", "1"}, "16", 0.002},
      {{"-w", "pink", "-l", "-20", "-d", "5", "--seed", "3"}, "16", 0.002},
      {{"-w", "pink", "-l", "-12.5", "-d", "0.05", "-r", "48000"}, "24", 0.0001},
      {{"-w", "pink", "-l", "-20", "-d", "10", "--band", "500:2500"}, "float", 0.0001},
      {{"-w", "white", "-l", "-20", "-d", "10", "--band", "1000:4000"}, "float", 0.0001},
  };
  for (const auto& c : levels) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-b", c.bits});
    const double level = std::stod(c.arguments[3]);
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[3] + " " + c.arguments[5] + " " + c.bits);
    const std::vector<double> x = Decode(Raw(arguments), c.bits);
    EXPECT_NEAR(RmsDecibels(x), level, c.tolerance);
    if (c.tolerance < 0.01) {
      double sum = 0;
      for (const double v : x) sum += v;
      EXPECT_LT(std::abs(sum / x.size()), 1e-4) << "DC";
    }
  }

  for (const char* wave : {"white", "pink"}) {
    SCOPED_TRACE(wave);
    const CommandOutput refused = RunCli({"-w", wave, "-l", "-1", "-o", "-"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    const std::string prefix =
        "sonavel-cli: The level -1.0 dB would clip this noise: the highest level that does not "
        "is ";
    ASSERT_EQ(refused.err.rfind(prefix, 0), 0u) << refused.err;
    const std::string highest =
        refused.err.substr(prefix.size(), refused.err.find(" dB\n") - prefix.size());
    const std::vector<double> x = Decode(Raw({"-w", wave, "-l", highest, "-b", "float"}), "float");
    double peak = 0;
    for (const double v : x) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 1.0);
    EXPECT_GT(peak, std::pow(10.0, -0.1 / 20) * 0.999);
    const std::string above = std::to_string(std::stod(highest) + 0.1);
    EXPECT_EQ(RunCli({"-w", wave, "-l", above, "-o", "-"}).exitCode, 1) << above;
  }
}

// A fade leaves the middle as it was, starts and ends at exact zero, and
// weighs the ends by the raised cosine.
TEST(CliSignals, TheFadeRaisesACosineAtEachEndAndLeavesTheMiddle) {
  const std::vector<double> plain = Decode(Raw({"-f", "440", "-b", "24", "-d", "0.5"}), "24");
  const std::vector<double> faded =
      Decode(Raw({"-f", "440", "-b", "24", "-d", "0.5", "--fade", "50"}), "24");
  ASSERT_EQ(faded.size(), plain.size());
  const std::size_t fade = 2205, n = plain.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = std::min(i, n - 1 - i);
    const double weight = j >= fade ? 1 : std::pow(std::sin(M_PI / 2 * j / fade), 2);
    ASSERT_NEAR(faded[i], plain[i] * weight, 1.0 / 8388607) << i;
  }
  EXPECT_EQ(faded.front(), 0.0);
  EXPECT_EQ(faded.back(), 0.0);
}

// The new options refuse what cannot be made, naming the option.
TEST(CliSignals, UsageErrorsNameTheOption) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-f", "24001", "-r", "48000"}, "--freq: '24001' is not a whole number from 1 to 24000"},
      {{"-r", "96000", "-f", "48001"}, "--freq: '48001' is not a whole number from 1 to 48000"},
      {{"-s", "20:22051"}, "--sweep: '20:22051' is not F0:F1, each a whole number from 1 to 22050"},
      {{"-r", "44000"}, "--rate: '44000' is not one of 44100, 48000, 88200, 96000, 176400, 192000"},
      {{"-b", "8"}, "--bits: '8' is not one of 16, 24, 32, float"},
      {{"-c", "center"},
       "--channel: 'center' is not a channel map: a name (mono, left, right, both, stereo, 2.1, "
       "quad, 5.0, 5.1, 6.1, 7.1), a count from 1 to 18, or speakers in WAV's order, as FL,FR,LFE"},
      {{"-c", "FL,XX"},
       "--channel: 'FL,XX' is not a channel map: 'XX' is no speaker (FL, FR, FC, LFE, BL, BR, FLC, "
       "FRC, BC, SL, SR, TC, TFL, TFC, TFR, TBL, TBC, TBR)"},
      {{"-c", "FR,FL"},
       "--channel: 'FR,FL' is not a channel map: the speakers go in the order FL, FR, FC, LFE, BL, "
       "BR, FLC, FRC, BC, SL, SR, TC, TFL, TFC, TFR, TBL, TBC, TBR"},
      {{"-c", "FL,FL"}, "--channel: 'FL,FL' is not a channel map: FL is named twice"},
      {{"-c", "19"}, "--channel: '19' is not a channel map: a signal has 1 to 18 channels"},
      {{"--log"}, "--log needs --sweep"},
      {{"-f", "440", "--log"}, "--log needs --sweep"},
      {{"-s", "20:2000", "--sync"}, "--sync needs --log"},
      {{"--band", "40:80"}, "--band: only a noise (white, pink or brown) has a band"},
      {{"--seed", "3", "-s", "1:2"}, "--seed: only a noise (white, pink or brown) has a seed"},
      {{"-w", "white", "-f", "440"}, "--freq: a noise has no frequency"},
      {{"-w", "pink", "-s", "20:200"}, "--sweep: a noise has no frequency"},
      {{"-w", "pink", "--band", "80:40"},
       "--band: '80:40' is not LO:HI with LO below HI, each a whole number from 1 to 22050"},
      {{"-w", "pink", "--seed", "-1"},
       "--seed: '-1' is not a whole number from 0 to 18446744073709551615"},
      {{"-w", "pink", "--seed", "18446744073709551616"},
       "--seed: '18446744073709551616' is not a whole number from 0 to 18446744073709551615"},
      {{"--fade", "501"}, "--fade: '501' ms is longer than half the signal (500 ms)"},
      {{"--fade", "126", "-d", "0.25"}, "--fade: '126' ms is longer than half the signal (125 ms)"},
      {{"--fade", "1.5"},
       "--fade: '1.5' is not a whole number of milliseconds from 0 to 100000000"},
      {{"-d", "0.0001"},
       "--duration: '0.0001' is not a number from 0.001 to 48695 with up to three decimals"},
      {{"-d", "0.000"},
       "--duration: '0.000' is not a number from 0.001 to 48695 with up to three decimals"},
      {{"-d", "1."},
       "--duration: '1.' is not a number from 0.001 to 48695 with up to three decimals"},
      // Written only, a signal is made block by block: as long as its samples
      // can be counted; played once too. Looped, it is held whole, every turn
      // of its walk.
      {{"-d", "12000", "-r", "192000", "-b", "32", "-c", "both"},
       "--duration: '12000' is not a number from 0.001 to 11184 with up to three decimals"},
      {{"-d", "5000", "-r", "192000", "-b", "32", "-c", "both", "--loop"},
       "--duration: '5000' is not a number from 0.001 to 1398 with up to three decimals"},
      {{"-d", "78", "-r", "192000", "-b", "32", "-c", "5.1", "--walk", "--loop"},
       "--duration: '78' is not a number from 0.001 to 77 with up to three decimals"},
      {{"-f", "22050"}, "--freq: a sine at half the sample rate is silent"},
      {{"-r", "48000", "-s", "24000:24000"}, "--sweep: a sine at half the sample rate is silent"},
      {{"-w", "white", "--band", "5000:5001"},
       "--band: the band 5000:5001 is narrower than its filters can make: the narrowest from "
       "5000 Hz is 5000:10000"},
      {{"-w", "pink", "-r", "96000", "--band", "30000:40000"},
       "--band: the band 30000:40000 is narrower than its filters can make: the narrowest from "
       "30000 Hz is 30000:48000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-o", "-"});
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "sonavel-cli: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
}

class CliLoops : public InTestDirectoryWithAlsaDevices {
 protected:
  // What a loop of `arguments` plays until SIGINT after three passes of
  // `samples` frames, with what it says.
  std::vector<double> PlayedByLoop(std::vector<std::string> arguments, std::size_t samples,
                                   const std::string& err) {
    arguments.insert(arguments.begin(), {SONAVEL_CLI, "--backend", "alsa", "-D", "sonavel_file"});
    arguments.push_back("--loop");
    Command cli(arguments);
    EXPECT_TRUE(PollUntil([&] { return devices_->PlayedBytes() >= 3 * 2 * samples; }));
    EXPECT_EQ(kill(cli.Pid(), SIGINT), 0);
    const CommandOutput run = cli.Finish(kPatience);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, err);
    std::vector<double> played;
    for (const std::int16_t s : devices_->Played()) played.push_back(s / 32767.0);
    return played;
  }
};

// A looped tone plays a whole number of its cycles, the nearest the duration
// asked, and says so: its passes follow each other as the steady tone does,
// within a code, where -f 1001 -d 0.3 used to jump by 13,285 codes at 0.300 s.
// A tone that fits already plays as asked, without a word.
TEST_F(CliLoops, ALoopedToneIsAWholeNumberOfCyclesWithoutASeam) {
  const struct {
    const char* frequency;
    const char* duration;
    std::size_t samples;
    const char* note;
  } loops[] = {
      {"1001", "0.3", 12600, "the loop plays 286 whole cycles in 0.286 s"},
      {"997", "0.3", 44100, "the loop plays 997 whole cycles in 1.000 s"},
      {"1000", "0.5", 22050, ""},
  };
  for (const auto& loop : loops) {
    SCOPED_TRACE(std::string(loop.frequency) + " Hz over " + loop.duration + " s");
    std::filesystem::remove(devices_->FileOutput());
    const std::vector<double> played =
        PlayedByLoop({"-f", loop.frequency, "-d", loop.duration}, loop.samples,
                     *loop.note ? "sonavel-cli: note: " + std::string(loop.note) + "\n" : "");
    const std::vector<double> steady = Decode(Raw({"-f", loop.frequency, "-d", "3"}), "16");
    ASSERT_GE(played.size(), 3 * loop.samples);
    for (std::size_t i = 0; i < 3 * loop.samples; ++i) {
      ASSERT_EQ(played[i], steady[i % loop.samples]) << i;  // the first pass, repeated
      ASSERT_NEAR(played[i], steady[i], 1.0 / 32767) << i;  // and the steady tone
    }
  }
}

// A looped noise is periodic in its loop: every pass is the same, of exactly
// the level asked and no DC (white noise too, which made once keeps its
// generator's values).
TEST_F(CliLoops, ALoopedNoiseHasTheLevelAskedInEveryPass) {
  for (const char* wave : {"white", "pink"}) {
    SCOPED_TRACE(wave);
    std::filesystem::remove(devices_->FileOutput());
    const std::vector<double> played =
        PlayedByLoop({"-w", wave, "-l", "-20", "-d", "1"}, 44100, "");
    ASSERT_GE(played.size(), 3 * 44100u);
    const std::vector<double> pass(played.begin(), played.begin() + 44100);
    double sum = 0;
    for (const double v : pass) sum += v;
    EXPECT_NEAR(RmsDecibels(pass), -20, 0.002);
    EXPECT_LT(std::abs(sum / pass.size()), 1e-4) << "DC";
    for (std::size_t i = 44100; i < 3 * 44100; ++i) ASSERT_EQ(played[i], pass[i % 44100]) << i;
  }
}

class CliFiles : public InTestDirectory {};

// A signal that is only written is made block by block, so it may pass the
// 2 GiB a buffer holds, and a WAV file past 4 GiB becomes RF64: here 30000 s
// of stereo 16-bit, 5.3 GB, which used to be refused as too long, is started
// and stopped by a file-size limit, whose failure is told and leaves nothing.
TEST_F(CliFiles, AWrittenSignalMayPassTwoGibibytes) {
  for (const char* name : {"long.wav", "long.raw"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir_ / name;
    CommandOutput run;
    {
      const FileSizeLimit limit(1 << 20);
      run = RunCli({"-c", "both", "-d", "30000", "-o", file.string()});
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "sonavel-cli: Stream write error: " + file.string() + ": File too large\n");
    EXPECT_FALSE(fs::exists(file));
  }
}

// Each container read back by an independent reader: Python's wave module for
// the canonical header, soxi and sox for the others, flac's own test for
// FLAC; the samples in each are those of the raw output.
TEST_F(CliFiles, EachContainerIsReadBackByAnIndependentReader) {
  const std::vector<std::string> stereo = {"-c",   "right", "-r",  "48000", "-w",
                                           "pink", "-l",    "-20", "-d",    "0.5"};
  {
    const fs::path file = dir_ / "both.wav";
    std::vector<std::string> arguments = {"-c", "both", "-f", "997", "-o", file.string()};
    ASSERT_EQ(RunCli(arguments).exitCode, 0);
    const WavReading wav = ReadWithPythonWave(file.string());
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleWidth, 2);
    EXPECT_EQ(wav.frameRate, 44100);
    EXPECT_EQ(fs::file_size(file), 44 + 4 * 44100u);
    EXPECT_TRUE(std::string(wav.frames.begin(), wav.frames.end()) ==
                Raw({"-c", "both", "-f", "997"}));
  }
  const struct {
    const char* name;
    const char* bits;
    const char* soxi;  // channels, rate, bits and encoding as soxi tells them
  } files[] = {
      {"x24.wav", "24", "2 48000 24 Signed Integer PCM"},
      {"x32.wav", "32", "2 48000 32 Signed Integer PCM"},
      {"xf.wav", "float", "2 48000 32 Floating Point PCM"},
      {"x16.flac", "16", "2 48000 16 FLAC"},
      {"x24.flac", "24", "2 48000 24 FLAC"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const fs::path file = dir_ / f.name;
    std::vector<std::string> arguments = stereo;
    arguments.insert(arguments.end(), {"-b", f.bits});
    const std::string raw = Raw(arguments);
    arguments.insert(arguments.end(), {"-o", file.string()});
    ASSERT_EQ(RunCli(arguments).exitCode, 0);
    const CommandOutput info =
        RunCommand({"sh", "-c",
                    "printf '%s %s %s %s' \"$(soxi -c \"$0\")\" \"$(soxi -r \"$0\")\" "
                    "\"$(soxi -b \"$0\")\" \"$(soxi -e \"$0\")\"",
                    file.string()});
    EXPECT_EQ(info.out, f.soxi) << info.err;
    const std::string type = std::string(f.bits) == "float" ? "floating-point" : "signed-integer";
    const std::string width = std::string(f.bits) == "float" ? "32" : f.bits;
    const CommandOutput decoded =
        RunCommand({"sox", file.string(), "-t", "raw", "-e", type, "-b", width, "-"});
    if (std::string(f.bits) == "float") {
      // sox carries samples as integers of its own: a float comes back
      // within a float's step at full scale (2^-23).
      const std::vector<double> back = Decode(decoded.out, "float"), ours = Decode(raw, "float");
      ASSERT_EQ(back.size(), ours.size());
      for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(back[i], ours[i], 0x1p-23) << i;
    } else {
      EXPECT_TRUE(decoded.out == raw) << decoded.err;
    }
    if (std::string(f.name).ends_with(".flac")) {
      const CommandOutput test = RunCommand({"flac", "-t", "-s", file.string()});
      EXPECT_EQ(test.exitCode, 0) << test.err;
    }
  }
  const CommandOutput refused = RunCli({"-b", "32", "-o", (dir_ / "x32.flac").string()});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err.rfind("sonavel-cli: --output: ", 0), 0u) << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "x32.flac"));
}

}  // namespace
}  // namespace sonavel::test
