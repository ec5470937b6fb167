// sonavel-cli analyze: its accuracy on signals with a known answer, its JSON
// read back by Python, its report, and how it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string_view>

#include "tests/analysis/pcm_writer.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/test_directory.h"

namespace sonavel::test {
namespace {

// Loads the JSON with Python's json module, checks that every object has
// exactly the keys it should, and prints one "where=value" line per value,
// the value as json.dumps gives it ("null" for None).
constexpr const char* kFlatten = R"(
import json, sys
data = json.load(open(sys.argv[1], encoding="utf-8"))
assert list(data) == ["files"], list(data)
for i, f in enumerate(data["files"]):
    assert list(f) == ["path", "rate", "bits", "format", "encoding", "frames", "seconds",
                       "bandwidth_hz", "weighting", "channels"], list(f)
    for key in ("path", "rate", "bits", "format", "encoding", "frames", "seconds",
                "bandwidth_hz", "weighting"):
        print(f"{i}.{key}=" + json.dumps(f[key]))
    print(f"{i}.channels=" + str(len(f["channels"])))
    for c, ch in enumerate(f["channels"]):
        assert list(ch) == ["peak_dbfs", "rms_dbfs", "dc", "clipped", "frequency_hz",
                            "thd_db", "thdn_db", "noise_dbfs", "band_noise_dbfs", "snr_db",
                            "sinad_db",
                            "dynamic_range_db", "imd", "multitone", "crosstalk"], list(ch)
        for key, value in ch.items():
            print(f"{i}.{c}.{key}=" + json.dumps(value))
            # An object's members one by one too, a list of objects' by index.
            for k, v in (value.items() if isinstance(value, dict) else ()):
                print(f"{i}.{c}.{key}.{k}=" + json.dumps(v))
                for n, item in enumerate(v if isinstance(v, list) else ()):
                    for k2, v2 in item.items():
                        print(f"{i}.{c}.{key}.{k}.{n}.{k2}=" + json.dumps(v2))
)";

class CliAnalyzeTest : public InTestDirectory {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs `analyze --json` on the files and returns its values read back by
  // Python, by "file.key" and "file.channel.key".
  std::map<std::string, std::string> Json(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"analyze", "--json"});
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one line";
    return ReadBackByPython(dir_, kFlatten, run.out);
  }

  static double Number(const std::map<std::string, std::string>& values, const std::string& key) {
    const auto found = values.find(key);
    if (found == values.end() || found->second == "null") {
      ADD_FAILURE() << key << " is not a number";
      return NAN;
    }
    return std::stod(found->second);
  }

  void MakeWithCli(const std::vector<std::string>& arguments) {
    const CommandOutput run = RunCli(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
};

// A 997 Hz sine written at -20 dB: its 16-bit peak is 3277 of 32768 codes.
// Its THD+N is the rounding to whole codes alone: uniform noise of one code's
// step has an RMS of 1/sqrt(12) codes, the sine an RMS of 0.1*32767/sqrt(2)
// codes, so THD+N = 20*log10(sqrt(2) / (sqrt(12) * 3276.7)) = -78.09 dB over
// the whole band, and 10*log10(19980/22050) = -0.43 dB less from 20 Hz to
// 20 kHz. SNR: a full-scale sine's RMS, 32768/sqrt(2) codes, over that noise.
TEST_F(CliAnalyzeTest, ASineAtMinus20DbReadsItsLevelsFrequencyAndTheQuantisationFloor) {
  MakeWithCli({"-f", "997", "-l", "-20", "-o", Path("tone.wav")});
  const auto values = Json({Path("tone.wav")});
  EXPECT_EQ(values.at("0.rate"), "44100");
  EXPECT_EQ(values.at("0.bits"), "16");
  EXPECT_EQ(values.at("0.channels"), "1");
  EXPECT_NEAR(Number(values, "0.0.peak_dbfs"), -20.00, 0.01);
  EXPECT_NEAR(Number(values, "0.0.rms_dbfs"), -23.01, 0.01);
  EXPECT_NEAR(Number(values, "0.0.frequency_hz"), 997.00, 0.01);
  const double theory = 20 * std::log10(std::sqrt(2.0) / (std::sqrt(12.0) * 0.1 * 32767));
  EXPECT_NEAR(theory, -78.09, 0.005);
  const double band = 10 * std::log10(19980.0 / 22050);
  EXPECT_NEAR(Number(values, "0.0.thdn_db"), theory + band, 0.2);
  EXPECT_NEAR(Number(values, "0.0.sinad_db"), -(theory + band), 0.2);
  EXPECT_NEAR(Number(values, "0.0.snr_db"),
              20 * std::log10(32768 / std::sqrt(2.0) * std::sqrt(12.0)) - band, 0.2);
  EXPECT_EQ(values.at("0.bandwidth_hz"), "[20.0, 20000.0]");
  EXPECT_EQ(values.at("0.weighting"), "\"none\"");
  for (const char* key : {"0.0.dynamic_range_db", "0.0.imd", "0.0.multitone", "0.0.crosstalk"})
    EXPECT_EQ(values.at(key), "null") << key;
  EXPECT_LT(Number(values, "0.0.thd_db"), theory) << "the rounding is noise, not harmonics";
  EXPECT_EQ(values.at("0.0.clipped"), "0");
  EXPECT_NEAR(Number(values, "0.0.dc"), 0, 1e-6);
  // The rounding's noise floor: one code's step over sqrt(12), below full scale.
  EXPECT_NEAR(Number(values, "0.0.noise_dbfs"), 20 * std::log10(1 / (std::sqrt(12.0) * 32768)),
              1.0);
  EXPECT_EQ(values.at("0.format"), "\"WAV\"");
  EXPECT_EQ(values.at("0.encoding"), "\"16-bit PCM\"");
  EXPECT_EQ(values.at("0.frames"), "44100");
  EXPECT_EQ(values.at("0.seconds"), "1.0");
}

// A sine with its 3rd harmonic added at -60 dB, as a WAV file made by sox
// from samples computed here and as the same samples in raw PCM.
TEST_F(CliAnalyzeTest, AThirdHarmonicAtMinus60DbReadsAsThd) {
  const double amplitude = 0.5;
  const auto samples = Quantised(
      Sines({{amplitude, 1000, 0.2}, {amplitude * 1e-3, 3000, 0.7}}, 48000, 2 * 48000), 24);
  WriteRaw(Path("h3.raw"), samples, 24);
  const CommandOutput sox = RunCommand({"sox", "-t", "raw", "-r", "48000", "-e", "signed", "-b",
                                        "24", "-c", "1", Path("h3.raw"), Path("h3.wav")});
  ASSERT_EQ(sox.exitCode, 0) << sox.err;

  const auto values = Json({"--rate", "48000", "--bits", "24", "--channel", "1", Path("h3.raw")});
  EXPECT_NEAR(Number(values, "0.0.thd_db"), -60.0, 0.2);
  EXPECT_NEAR(Number(values, "0.0.thdn_db"), -60.0, 0.2);
  EXPECT_NEAR(Number(values, "0.0.frequency_hz"), 1000.0, 0.01);
  EXPECT_EQ(values.at("0.bits"), "24");
  const auto wav = Json({Path("h3.wav")});
  for (const char* key : {"0.rate", "0.bits", "0.0.peak_dbfs", "0.0.rms_dbfs", "0.0.dc",
                          "0.0.clipped", "0.0.frequency_hz", "0.0.thd_db", "0.0.thdn_db"})
    EXPECT_EQ(wav.at(key), values.at(key)) << key;
}

// Raw PCM in the words the generator writes it with: a tone on the left of
// two channels, 16-bit and float; the file's bytes must be read in that
// format for the tone and the silence to land where they are.
TEST_F(CliAnalyzeTest, RawPcmTakesItsFormatFromTheOptions) {
  const auto tone = Sines({{0.5, 1500.5}}, 96000, 96000);
  std::vector<std::int64_t> codes;
  std::vector<float> floats;
  for (const std::int64_t code : Quantised(tone, 16)) codes.insert(codes.end(), {code, 0});
  for (const double v : tone) floats.insert(floats.end(), {static_cast<float>(v), 0.0f});
  WriteRaw(Path("left.s16"), codes, 16);
  WriteRawFloat(Path("left.f32"), floats);
  const struct {
    std::vector<std::string> arguments;
    const char* bits;
  } cases[] = {
      {{"-r", "96000", "-c", "left", Path("left.s16")}, "16"},
      {{"--rate=96000", "--bits=float", "--channel=2", Path("left.f32")}, "32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const auto values = Json(c.arguments);
    EXPECT_EQ(values.at("0.rate"), "96000");
    EXPECT_EQ(values.at("0.bits"), c.bits);
    EXPECT_EQ(values.at("0.channels"), "2");
    EXPECT_NEAR(Number(values, "0.0.frequency_hz"), 1500.5, 0.01);
    EXPECT_NEAR(Number(values, "0.0.peak_dbfs"), -6.02, 0.01);
    EXPECT_EQ(values.at("0.1.peak_dbfs"), "null");
  }
}

// x(t) = 0.25*sin(2*pi*F0*L*(exp(t/L) - 1)), L = T/ln(F1/F0), as floats.
std::vector<float> LogSweep(double rate, double f0, double f1, double seconds) {
  const double l = seconds / std::log(f1 / f0);
  std::vector<float> sweep;
  for (int i = 0; i < rate * seconds; ++i)
    sweep.push_back(static_cast<float>(
        0.25 * std::sin(2 * std::numbers::pi * f0 * l * std::expm1(i / rate / l))));
  return sweep;
}

// A biquad's magnitude at `hz`, in dB, from its coefficients.
double BiquadDb(const double b[3], const double a[3], double hz, double rate) {
  const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
  return 20 *
         std::log10(std::abs((b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)));
}

// A sweep of a fifth of a second is measured against itself; noise, a tone
// and a recording that ends halfway through the sweep are refused by name.
TEST_F(CliAnalyzeTest, AResponseIsGivenOnlyWhereTheSweepIs) {
  MakeWithCli({"-s", "20:20000", "--log", "-d", "0.2", "-o", Path("short.wav")});
  const CommandOutput self =
      RunCli({"analyze", "--response", Path("short.wav"), Path("short.wav")});
  EXPECT_EQ(self.exitCode, 0) << self.err;
  EXPECT_NE(self.out.find("    delay           0.000 ms\n"), std::string::npos) << self.out;
  EXPECT_NE(self.out.find("    impulse response taken to "), std::string::npos) << self.out;

  MakeWithCli({"-s", "20:20000", "--log", "-d", "2", "-o", Path("ref.wav")});
  MakeWithCli({"-w", "white", "-l", "-20", "-d", "2", "-o", Path("noise.wav")});
  MakeWithCli({"-f", "1000", "-d", "2", "-o", Path("tone.wav")});
  const CommandOutput trim =
      RunCommand({"sox", Path("ref.wav"), Path("half.wav"), "trim", "0", "1"});
  ASSERT_EQ(trim.exitCode, 0) << trim.err;
  for (const char* name : {"noise.wav", "tone.wav", "half.wav"}) {
    const CommandOutput run = RunCli({"analyze", "--response", Path("ref.wav"), Path(name)});
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(run.err,
              "sonavel-cli: no sweep of " + Path("ref.wav") + " found in " + Path(name) + "\n");
  }
}

// A logarithmic sweep written here from its law, then filtered by sox: the response is
// the filter's analytic magnitude (the biquads of sox's highpass and
// equalizer, from the well-known cookbook formulas) relative to 1 kHz, and
// the delay is the filter's own, a few samples.
TEST_F(CliAnalyzeTest, ASweepThroughAKnownFilterReadsItsMagnitude) {
  const double rate = 48000;
  std::vector<float> sweep = LogSweep(rate, 20, 20000, 5);
  sweep.resize(sweep.size() + 4800, 0.0f);  // room for the filter's tail
  WriteRawFloat(Path("ref.f32"), sweep);

  const double w0 = 2 * std::numbers::pi * 100 / rate, q = 0.707;
  const double alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
  const double highpassB[3] = {(1 + c) / 2, -(1 + c), (1 + c) / 2};
  const double highpassA[3] = {1 + alpha, -2 * c, 1 - alpha};
  const double w1 = 2 * std::numbers::pi * 3000 / rate, gain = std::pow(10.0, 6.0 / 40);
  const double alpha1 = std::sin(w1) / (2 * 1.0), c1 = std::cos(w1);
  const double peakB[3] = {1 + alpha1 * gain, -2 * c1, 1 - alpha1 * gain};
  const double peakA[3] = {1 + alpha1 / gain, -2 * c1, 1 - alpha1 / gain};
  const struct {
    std::vector<std::string> effect;
    const double *b, *a;
  } filters[] = {
      {{"highpass", "100"}, highpassB, highpassA},
      {{"equalizer", "3000", "1q", "+6"}, peakB, peakA},
  };
  for (const auto& f : filters) {
    SCOPED_TRACE(f.effect[0]);
    std::vector<std::string> sox{"sox",   "-t",  "raw",          "-r", "48000", "-e",
                                 "float", "-b",  "32",           "-c", "1",     Path("ref.f32"),
                                 "-t",    "raw", Path("rec.f32")};
    sox.insert(sox.end(), f.effect.begin(), f.effect.end());
    const CommandOutput filtered = RunCommand(sox);
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    const CommandOutput run = RunCli({"analyze", "--json", "-r", "48000", "-b", "float",
                                      "--response", Path("ref.f32"), Path("rec.f32")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ofstream(Path("response.json")) << run.out;
    // Python reads the curve back: one "hz db" line per band, then the delay.
    const CommandOutput python =
        RunCommand({"python3", "-c",
                    "import json, sys\n"
                    "c = json.load(open(sys.argv[1]))['files'][0]['channels'][0]\n"
                    "for p in c['response']: print(p['hz'], p['db'])\n"
                    "print('delay', c['delay_ms'])\n"
                    "assert len(c['h2']) > 0 and len(c['h3']) > 0\n",
                    Path("response.json")});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::istringstream lines(python.out);
    const double reference = BiquadDb(f.b, f.a, 1000, rate);
    int checked = 0;
    for (std::string word; lines >> word;) {
      double value = 0;
      lines >> value;
      if (word == "delay") {
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
        continue;
      }
      const double hz = std::stod(word);
      if (hz < 30 || hz > 16000) continue;
      EXPECT_NEAR(value, BiquadDb(f.b, f.a, hz, rate) - reference, 0.2) << hz << " Hz";
      ++checked;
    }
    EXPECT_EQ(checked, 218)
        << "the 1/24-octave bands from 30 Hz to 16 kHz: 1000*2^(i/24), i = -121..96";
  }
}

// A recording with the sweep on the left and silence on the right, 5 ms late,
// of a reference with the sweep on the left too (the format options hold for
// both, and the reference's loudest channel counts): the left has its delay
// and response, the right none, in the JSON (null) and in the report.
TEST_F(CliAnalyzeTest, ASilentChannelHasNoResponse) {
  const std::vector<float> sweep = LogSweep(48000, 20, 20000, 2);
  std::vector<float> reference, recording(2 * 240, 0.0f);
  for (const float v : sweep) {
    reference.insert(reference.end(), {v, 0.0f});
    recording.insert(recording.end(), {v, 0.0f});
  }
  WriteRawFloat(Path("ref.f32"), reference);
  WriteRawFloat(Path("left.f32"), recording);
  const CommandOutput run = RunCli({"analyze", "--json", "-r", "48000", "-b", "float", "-c", "left",
                                    "--response", Path("ref.f32"), Path("left.f32")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ofstream(Path("response.json")) << run.out;
  const CommandOutput python =
      RunCommand({"python3", "-c",
                  "import json, sys\n"
                  "left, right = json.load(open(sys.argv[1]))['files'][0]['channels']\n"
                  "r = left['response']\n"
                  "print(round(left['delay_ms'], 2), r[0]['hz'], r[-1]['hz'],\n"
                  "      max(abs(p['db']) for p in r))\n"
                  "print([right[k] for k in ('response', 'h2', 'h3', 'delay_ms')])\n",
                  Path("response.json")});
  ASSERT_EQ(python.exitCode, 0) << python.err;
  std::istringstream lines(python.out);
  double delay = 0, first = 0, last = 0, largest = 0;
  lines >> delay >> first >> last >> largest;
  EXPECT_EQ(delay, 5.0);
  // The bands 1000*2^(i/24) within the sweep, a little inside its ends.
  EXPECT_GE(first, 20.0);
  EXPECT_LT(first, 21.5);
  EXPECT_GT(last, 18500);
  EXPECT_LE(last, 20000);
  EXPECT_LT(largest, 0.05) << "flat";
  std::string rest;
  std::getline(lines >> std::ws, rest);
  EXPECT_EQ(rest, "[None, None, None, None]");

  const CommandOutput report = RunCli({"analyze", "-r", "48000", "-b", "float", "-c", "2",
                                       "--response", Path("ref.f32"), Path("left.f32")});
  ASSERT_EQ(report.exitCode, 0) << report.err;
  // A delay free of echoes is taken to halfway to where the 8th harmonic
  // would lie: L*ln(8)/2 = 2 s*ln(8)/ln(1000)/2 = 301 ms.
  EXPECT_NE(
      report.out.find(
          "    delay           5.000 ms\n"
          "    impulse response taken to 301 ms after its peak\n"
          "    response              Hz      dB   phase   gd ms   h2 dB   h3 dB   h4 dB   h5 dB\n"),
      std::string::npos)
      << report.out;
  EXPECT_NE(report.out.find("\n                      1000.0    0.00 "), std::string::npos);
  EXPECT_NE(report.out.find("  channel 2\n"), std::string::npos);
  EXPECT_NE(report.out.find("    response        none: the channel is silent\n"),
            std::string::npos);
}

// Several files in their order; what has no meaning for a signal is null:
// a sweep has no steady tone, silence no level, a tone above a quarter of
// the rate no harmonic below half of it.
TEST_F(CliAnalyzeTest, KeysWithoutAMeaningAreNull) {
  MakeWithCli({"-s", "100:5000", "-d", "2", "-o", Path("sweep.wav")});
  MakeWithCli({"-f", "15000", "-l", "-3", "-o", Path("high.wav")});
  const CommandOutput sox = RunCommand({"sox", "-D", "-n", "-r", "48000", "-b", "16", "-c", "2",
                                        Path("silence.wav"), "trim", "0", "0.2"});
  ASSERT_EQ(sox.exitCode, 0) << sox.err;
  const auto values = Json({Path("sweep.wav"), Path("high.wav"), Path("silence.wav")});
  EXPECT_EQ(values.at("0.path"), "\"" + Path("sweep.wav") + "\"");
  EXPECT_EQ(values.at("2.path"), "\"" + Path("silence.wav") + "\"");
  EXPECT_EQ(values.at("2.channels"), "2");
  EXPECT_NE(values.at("0.0.peak_dbfs"), "null");
  for (const char* key : {"0.0.frequency_hz", "0.0.thd_db", "0.0.thdn_db"})
    EXPECT_EQ(values.at(key), "null") << key;
  EXPECT_NEAR(Number(values, "1.0.frequency_hz"), 15000, 0.01);
  EXPECT_EQ(values.at("1.0.thd_db"), "null");
  EXPECT_NE(values.at("1.0.thdn_db"), "null");
  for (const char* channel : {"2.0.", "2.1."}) {
    for (const char* key : {"peak_dbfs", "rms_dbfs", "frequency_hz", "thd_db", "thdn_db"})
      EXPECT_EQ(values.at(channel + std::string(key)), "null") << channel << key;
    EXPECT_EQ(values.at(channel + std::string("dc")), "0");
    EXPECT_EQ(values.at(channel + std::string("clipped")), "0");
  }
}

// Any file name comes through as a JSON string: quotes, backslashes and
// control characters escaped, a byte that is not UTF-8 as U+FFFD; the report
// shows it escaped on one line.
TEST_F(CliAnalyzeTest, FileNamesAreEscaped) {
  const std::string name = Path("a\"b\\c\nd\xff\u00e9.wav");
  MakeWithCli({"-f", "1000", "-o", name});
  const auto values = Json({name});
  EXPECT_EQ(values.at("0.path"), "\"" + Path("a\\\"b\\\\c\\nd\\ufffd\\u00e9.wav") + "\"");
  const CommandOutput report = RunCli({"analyze", name});
  EXPECT_EQ(report.exitCode, 0);
  EXPECT_EQ(report.out.rfind(Path("a\"b\\c\\nd\\xff\u00e9.wav: WAV,"), 0), 0u) << report.out;
}

// `text` against `pattern`, where # stands for a digit and ~ for a run of
// characters other than spaces.
bool Matches(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '~') {
    for (std::size_t n = 1; n <= text.size() && text[n - 1] != ' ' && text[n - 1] != '\n'; ++n)
      if (Matches(text.substr(n), pattern.substr(1))) return true;
    return false;
  }
  if (text.empty()) return false;
  const bool same = pattern[0] == '#' ? (text[0] >= '0' && text[0] <= '9') : text[0] == pattern[0];
  return same && Matches(text.substr(1), pattern.substr(1));
}

// The report for people: the format and length, then each value with its unit.
TEST_F(CliAnalyzeTest, TheReportShowsEachValueWithItsUnit) {
  MakeWithCli({"-f", "997", "-l", "-20", "-o", Path("tone.wav")});
  MakeWithCli({"-s", "100:5000", "-o", Path("sweep.wav")});
  const CommandOutput run = RunCli({"analyze", Path("tone.wav"), Path("sweep.wav")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string expected = Path("tone.wav") +
                               ": WAV, 16-bit PCM, 44100 Hz, 1 channel, 44100 samples (1.000 s)\n"
                               "  noise and distortion in 20 Hz to 20 kHz, unweighted\n"
                               "  channel 1\n"
                               "    peak            -20.00 dBFS\n"
                               "    RMS             -23.01 dBFS\n"
                               "    DC offset       0 of full scale\n"
                               "    at full scale   0 samples\n"
                               "    frequency       997.000 Hz\n"
                               "    THD             -1##.## dB (0.000~ %)\n"
                               "    THD+N           -78.## dB (0.011# %)\n"
                               "    noise floor     -101.## dBFS\n"
                               "    noise in band   -101.## dBFS\n"
                               "    SNR             98.## dB\n"
                               "    SINAD           78.## dB\n" +
                               Path("sweep.wav") +
                               ": WAV, 16-bit PCM, 44100 Hz, 1 channel, 132300 samples (3.000 s)\n"
                               "  noise and distortion in 20 Hz to 20 kHz, unweighted\n"
                               "  channel 1\n"
                               "    peak            -0.00 dBFS\n"
                               "    RMS             -3.01 dBFS\n"
                               "    DC offset       ~ of full scale\n"
                               "    at full scale   ~ samples\n"
                               "    frequency       no steady tone\n";
  EXPECT_TRUE(Matches(run.out, expected)) << run.out;
}

// Files that cannot be read: one line naming the file and the reason, status
// 1, and no report, also for the files that could be read.
TEST_F(CliAnalyzeTest, AnUnreadableFileIsOneLineAndStatus1) {
  MakeWithCli({"-o", Path("good.wav")});
  WriteRawFloat(Path("sweep.f32"), LogSweep(48000, 20, 20000, 2));
  const CommandOutput sox = RunCommand({"sox", "-t", "raw", "-r", "48000", "-e", "float", "-b",
                                        "32", "-c", "1", Path("sweep.f32"), Path("sweep.wav")});
  ASSERT_EQ(sox.exitCode, 0) << sox.err;
  std::ofstream(Path("bad.wav")) << "RIFF but not really a wave file at all\n";
  {
    // An ID3v2 tag of no length, then MPEG audio frames.
    std::ofstream mp3(Path("take.mp3"), std::ios::binary);
    mp3 << "ID3" << std::string("\x03\0\0\0\0\0\0", 7);
    for (int i = 0; i < 20; ++i) mp3 << "\xFF\xFB\x90\x64" << std::string(413, '\0');
  }
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{Path("good.wav"), Path("missing\n.wav")},
       "Cannot read file " + Path("missing\\n.wav") + ": No such file or directory"},
      {{"--json", Path("good.wav"), Path("bad.wav")},
       "Cannot read file " + Path("bad.wav") + ": a damaged WAV file: its header cannot be read"},
      // Refused before a decoder that would speak on standard error sees it.
      {{Path("take.mp3")}, "Cannot read file " + Path("take.mp3") + ": not a WAV or FLAC file"},
      {{"--bits", "float", dir_.string()},
       "Cannot read file " + dir_.string() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "analyze");
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sonavel-cli: " + c.message + "\n");
  }
}

// A command line that cannot be followed: status 2, one line naming the
// option and the value, and no file read.
TEST_F(CliAnalyzeTest, UsageErrorsExitWith2) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "analyze: no FILE given"},
      {{"--json"}, "analyze: no FILE given"},
      {{"--rate", "0", "x"}, "--rate: '0' is not a whole number from 1 to 768000"},
      {{"--rate=44.1", "x"}, "--rate: '44.1' is not a whole number from 1 to 768000"},
      {{"--bits", "8", "x"}, "--bits: '8' is not 16, 24, 32 or float"},
      {{"--bits", "double", "x"}, "--bits: 'double' is not 16, 24, 32 or float"},
      {{"--channel", "3", "x"}, "--channel: '3' is not 1, 2, mono, left, right or both"},
      {{"-c", "stereo", "x"}, "--channel: 'stereo' is not 1, 2, mono, left, right or both"},
      {{"-r"}, "--rate: a value is missing"},
      {{"-hx", "x"}, "unknown option '-x'"},
      {{"x", "--rate"}, "--rate: a value is missing"},
      {{"--json=yes", "x"}, "--json: takes no value"},
      {{"-f", "440", "x"}, "unknown option '-f'"},
      {{"--freq", "x"}, "unknown option '--freq'"},
      {{"--bandwidth", "20000:20", "x"},
       "--bandwidth: '20000:20' is not LO:HI, whole Hz from 0 to 384000 with LO below HI"},
      {{"--bandwidth", "20", "x"},
       "--bandwidth: '20' is not LO:HI, whole Hz from 0 to 384000 with LO below HI"},
      {{"--bandwidth", "20:20k", "x"},
       "--bandwidth: '20:20k' is not LO:HI, whole Hz from 0 to 384000 with LO below HI"},
      {{"--weighting", "C", "x"}, "--weighting: 'C' is not none, A or 468"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "analyze");
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sonavel-cli: " + c.message + "\n");
  }
}

// The command's help fits 80 columns and names every option; the program's
// help points to it.
TEST_F(CliAnalyzeTest, HelpNamesTheOptions) {
  const CommandOutput help = RunCli({"analyze", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("sonavel-cli analyze [OPTIONS] FILE...\n", 0), 0u);
  for (const char* option : {"--json", "--bandwidth", "--weighting", "--response", "--csv",
                             "--impulse", "--plot", "--rate", "--bits", "--channel", "--help"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_NE(RunCli({"--help"}).out.find("sonavel-cli analyze [--json] FILE..."), std::string::npos);
}

// The band and the weighting asked for are used and said; a band above half
// the rate is refused; pairs, crosstalk and the -60 dBFS tone's dynamic
// range from files made by the generator and sox.
TEST_F(CliAnalyzeTest, BandWeightingAndTheMeasurementsOfAPairACrosstalkAndDynamicRange) {
  const CommandOutput sox = RunCommand({"sox", "-n", "-r", "32000", "-b", "16", Path("tone32k.wav"),
                                        "synth", "1", "sine", "997", "gain", "-20"});
  ASSERT_EQ(sox.exitCode, 0) << sox.err;
  const auto narrow = Json({"--bandwidth", "22:22000", "--weighting", "A", Path("tone32k.wav")});
  EXPECT_EQ(narrow.at("0.bandwidth_hz"), "[22.0, 16000.0]") << "no higher than half the rate";
  EXPECT_EQ(narrow.at("0.weighting"), "\"A\"");
  const auto itu = Json({"--weighting", "468", Path("tone32k.wav")});
  EXPECT_EQ(itu.at("0.weighting"), "\"ITU-R 468\"");
  // The rounding's noise through ITU-R 468 reads louder than unweighted
  // (+12 dB near 6 kHz), through A quieter.
  const auto plain = Json({Path("tone32k.wav")});
  EXPECT_GT(Number(itu, "0.0.thdn_db"), Number(plain, "0.0.thdn_db") + 5);
  EXPECT_LT(Number(narrow, "0.0.thdn_db"), Number(plain, "0.0.thdn_db"));

  const CommandOutput above =
      RunCli({"analyze", "--bandwidth", "17000:18000", Path("tone32k.wav")});
  EXPECT_EQ(above.exitCode, 1);
  EXPECT_EQ(above.err,
            "sonavel-cli: " + Path("tone32k.wav") +
                " runs at 32000 Hz: the band from 17000 to 18000 Hz lies above half of it\n");

  // A SMPTE pair made by sox: 60 Hz and 7 kHz at 4:1, clean to 24 bits.
  const CommandOutput smpte =
      RunCommand({"sox", "-r", "48000", "-c", "2", "-n", "-b", "24", "-c", "1", Path("smpte.wav"),
                  "synth", "2", "sine", "60", "sine", "7000", "remix", "1v0.8,2v0.2"});
  ASSERT_EQ(smpte.exitCode, 0) << smpte.err;
  // The tone on the left, and the right a thousandth of it: -60 dB.
  MakeWithCli({"-f", "1000", "-l", "-6", "-r", "48000", "-b", "24", "-o", Path("mono.wav")});
  const CommandOutput leak =
      RunCommand({"sox", Path("mono.wav"), Path("leak.wav"), "remix", "1", "1v0.001"});
  ASSERT_EQ(leak.exitCode, 0) << leak.err;
  MakeWithCli({"-f", "997", "-l", "-60", "-r", "48000", "-b", "24", "-o", Path("minus60.wav")});
  const auto values = Json({Path("smpte.wav"), Path("leak.wav"), Path("minus60.wav")});
  EXPECT_EQ(values.at("0.0.imd.kind"), "\"SMPTE\"");
  EXPECT_NEAR(Number(values, "0.0.imd.low_hz"), 60, 0.01);
  EXPECT_NEAR(Number(values, "0.0.imd.high_hz"), 7000, 0.01);
  EXPECT_LT(Number(values, "0.0.imd.db"), -100) << "sox's pair is clean";
  EXPECT_EQ(values.at("1.0.crosstalk"), "null");
  EXPECT_EQ(values.at("1.1.crosstalk.from"), "1");
  EXPECT_NEAR(Number(values, "1.1.crosstalk.db"), -60, 0.1);
  EXPECT_NEAR(Number(values, "1.1.crosstalk.hz"), 1000, 0.01);
  // 24-bit rounding: a full-scale sine over 2^-23/sqrt(12) in 20 kHz of 24.
  EXPECT_NEAR(
      Number(values, "2.0.dynamic_range_db"),
      20 * std::log10(std::ldexp(1.0, 23) * std::sqrt(6.0)) - 10 * std::log10(19980.0 / 24000),
      0.5);
}

// The generator's pairs and multitone, analysed: each pair's kind, tones and
// levels as asked (the pair's peak at the level, 4:1 or 1:1), products
// below the 24-bit rounding, and each of the multitone's tones at the level
// the generator tells.
TEST_F(CliAnalyzeTest, TheGeneratorsPairsAndMultitoneReadAsMade) {
  const struct {
    std::vector<std::string> arguments;
    const char* kind;
    double low, high, lowDbfs, highDbfs;
  } pairs[] = {
      {{"-w", "imd", "-l", "-1"},
       "SMPTE",
       60,
       7000,
       -1 + 20 * std::log10(0.8),
       -1 + 20 * std::log10(0.2)},
      {{"--imd", "ccif", "-r", "96000", "-l", "-1"},
       "CCIF",
       19000,
       20000,
       -1 + 20 * std::log10(0.5),
       -1 + 20 * std::log10(0.5)},
      {{"--imd", "250:8020:2.5", "-l", "-6"},
       "SMPTE",
       250,
       8020,
       -6 + 20 * std::log10(2.5 / 3.5),
       -6 + 20 * std::log10(1 / 3.5)},
  };
  for (const auto& c : pairs) {
    SCOPED_TRACE(c.arguments[1]);
    std::vector<std::string> arguments = c.arguments;
    for (const char* more : {"-b", "24", "-d", "2", "-o"}) arguments.push_back(more);
    arguments.push_back(Path("pair.wav"));
    MakeWithCli(arguments);
    const auto values = Json({Path("pair.wav")});
    EXPECT_EQ(values.at("0.0.imd.kind"), std::string("\"") + c.kind + "\"");
    EXPECT_NEAR(Number(values, "0.0.imd.low_hz"), c.low, 0.01);
    EXPECT_NEAR(Number(values, "0.0.imd.high_hz"), c.high, 0.01);
    EXPECT_NEAR(Number(values, "0.0.imd.low_dbfs"), c.lowDbfs, 0.01);
    EXPECT_NEAR(Number(values, "0.0.imd.high_dbfs"), c.highDbfs, 0.01);
    EXPECT_LT(Number(values, "0.0.imd.db"), -120);
    if (std::string(c.kind) == "CCIF") {
      EXPECT_LT(Number(values, "0.0.imd.d3_db"), -120);
    }
    EXPECT_EQ(values.at("0.0.multitone"), "null");
  }

  // One second of the default multitone: 31 tones on whole hertz, the lowest
  // 5 Hz apart.
  const CommandOutput made = RunCli(
      {"-w", "multitone", "-l", "-6", "-r", "48000", "-b", "24", "-o", Path("multitone.wav")});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  double toneDbfs = 0;
  ASSERT_EQ(std::sscanf(made.err.c_str(),
                        "sonavel-cli: note: the multitone's crest factor is %*f (%*f dB); each of "
                        "its 31 tones peaks at %lf dBFS",
                        &toneDbfs),
            1)
      << made.err;
  const auto values = Json({Path("multitone.wav")});
  EXPECT_EQ(values.at("0.0.imd"), "null");
  EXPECT_EQ(values.at("0.0.frequency_hz"), "null") << "a multitone is no steady tone";
  EXPECT_LT(Number(values, "0.0.multitone.nd_db"), -120);
  for (int i = 0; i < 31; ++i) {
    const std::string tone = "0.0.multitone.tones." + std::to_string(i) + ".";
    EXPECT_NEAR(Number(values, tone + "dbfs"), toneDbfs, 0.01) << i;
    EXPECT_EQ(Number(values, tone + "hz"), std::round(Number(values, tone + "hz"))) << i;
  }
  EXPECT_EQ(values.count("0.0.multitone.tones.31.hz"), 0u);
  EXPECT_EQ(Number(values, "0.0.multitone.tones.0.hz"), 20);
  EXPECT_EQ(Number(values, "0.0.multitone.tones.1.hz"), 25);
}

}  // namespace
}  // namespace sonavel::test
