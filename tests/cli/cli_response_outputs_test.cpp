// What analyze gives of a sweep's response beside its report: the impulse
// response as a WAV file, read back and held against a known path's; the
// response as CSV, parsed and held against the JSON; and the plots, by
// their panels; and how these options are refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/analysis/pcm_writer.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/test_directory.h"

namespace sonavel::test {
namespace {

constexpr int kRate = 48000;

// x(t) = 0.25*sin(2*pi*F0*L*(exp(t/L) - 1)), L = T/ln(F1/F0).
std::vector<float> Sweep(double seconds) {
  const double f0 = 20, l = seconds / std::log(20000 / f0);
  std::vector<float> sweep;
  for (int i = 0; i < kRate * seconds; ++i)
    sweep.push_back(static_cast<float>(
        0.25 * std::sin(2 * std::numbers::pi * f0 * l * std::expm1(i / double(kRate) / l))));
  return sweep;
}

class CliResponseOutputsTest : public InTestDirectory {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  CommandOutput Analyze(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"analyze", "-r", "48000", "-b", "float"});
    return RunCli(arguments);
  }

  // The WAV file's channels, read back through sox as raw floats, after
  // soxi has told its format.
  std::vector<std::vector<float>> ReadWav(const std::string& name, int channels) {
    const CommandOutput info = RunCommand({"soxi", Path(name)});
    EXPECT_NE(info.out.find("Channels       : " + std::to_string(channels)), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Sample Rate    : 48000"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Sample Encoding: 32-bit Floating Point PCM"), std::string::npos)
        << info.out;
    const CommandOutput raw = RunCommand(
        {"sox", Path(name), "-t", "raw", "-e", "floating-point", "-b", "32", Path("read.f32")});
    EXPECT_EQ(raw.exitCode, 0) << raw.err;
    std::ifstream in(Path("read.f32"), std::ios::binary);
    std::vector<float> interleaved;
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) interleaved.push_back(v);
    std::vector<std::vector<float>> samples(static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < interleaved.size(); ++i)
      samples[i % static_cast<std::size_t>(channels)].push_back(interleaved[i]);
    return samples;
  }

  // The rows of a CSV, each split at its commas (no field here is quoted).
  static std::vector<std::vector<std::string>> Rows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string>& row = rows.emplace_back();
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, ',');) row.push_back(field);
      if (!line.empty() && line.back() == ',') row.push_back("");
    }
    return rows;
  }
};

// A known path on each channel of a recording, a delay and a gain: 5 ms at
// -6 dB on the left, 10 ms at -12 dB on the right. The impulse responses
// written are the reference's own (the sweep's band, deconvolved: what a
// path that changes nothing gives) moved by each delay and scaled by each
// gain, sample for sample, in channels that start together at the sweep's
// start.
TEST_F(CliResponseOutputsTest, TheImpulseResponseIsTheKnownPaths) {
  // The format options hold for the reference too: its left channel, the
  // louder, is the sweep.
  const std::vector<float> sweep = Sweep(2);
  std::vector<float> reference;
  for (const float v : sweep) reference.insert(reference.end(), {v, 0.0f});
  WriteRawFloat(Path("ref.f32"), reference);
  const struct {
    std::size_t delay;
    float gain;
  } paths[] = {{240, 0.5f}, {480, 0.25f}};
  std::vector<float> recording(2 * (sweep.size() + kRate / 2), 0.0f);
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < sweep.size(); ++i)
      recording[2 * (i + paths[c].delay) + c] = paths[c].gain * sweep[i];
  WriteRawFloat(Path("rec.f32"), recording);
  const CommandOutput unchanged = Analyze({"-c", "2", "--response", Path("ref.f32"), "--impulse",
                                           Path("unchanged.wav"), Path("ref.f32")});
  ASSERT_EQ(unchanged.exitCode, 0) << unchanged.err;
  const CommandOutput run = Analyze(
      {"-c", "2", "--response", Path("ref.f32"), "--impulse", Path("ir.wav"), Path("rec.f32")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("    delay           5.000 ms\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("    delay           10.000 ms\n"), std::string::npos) << run.out;

  const std::vector<std::vector<float>> unchangedChannels = ReadWav("unchanged.wav", 2);
  const std::vector<float>& own = unchangedChannels[0];
  // The silent channel has no response: zeros.
  EXPECT_EQ(unchangedChannels[1], std::vector<float>(own.size(), 0.0f));
  const std::vector<std::vector<float>> written = ReadWav("ir.wav", 2);
  // Its peak at lag 0, the band's share of the rate.
  ASSERT_GT(own.size(), 4800u);
  EXPECT_NEAR(own[0], 1, 0.2);
  for (std::size_t i = 1; i < own.size(); ++i) ASSERT_LT(std::fabs(own[i]), own[0]) << i;
  for (std::size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(testing::Message() << "channel " << c + 1);
    const auto& ir = written[c];
    ASSERT_GE(ir.size(), paths[c].delay + own.size());
    std::size_t peak = 0;
    for (std::size_t i = 0; i < ir.size(); ++i)
      if (std::fabs(ir[i]) > std::fabs(ir[peak])) peak = i;
    EXPECT_EQ(peak, paths[c].delay);
    double worst = 0;
    for (std::size_t i = 0; i < own.size(); ++i)
      worst = std::max<double>(worst, std::fabs(ir[paths[c].delay + i] - paths[c].gain * own[i]));
    EXPECT_LT(worst, 1e-4 * own[0]);
  }
}

// The CSV holds, band for band, the numbers the JSON gives, to the digits
// it prints; a row for each band of each channel with a response.
TEST_F(CliResponseOutputsTest, TheCsvHoldsWhatTheJsonGives) {
  const std::vector<float> sweep = Sweep(2);
  WriteRawFloat(Path("ref.f32"), sweep);
  // A mild nonlinearity and a low-pass, so that every column has values.
  std::vector<float> recording(100, 0.0f);
  float y = 0;
  for (const float v : sweep) {
    y = 0.3f * (v + 0.05f * v * v + 0.1f * v * v * v) + 0.7f * y;
    recording.push_back(y);
  }
  recording.resize(recording.size() + 4800, 0.0f);
  WriteRawFloat(Path("rec.f32"), recording);
  const std::vector<std::string> arguments = {"--response", Path("ref.f32"), Path("rec.f32")};
  std::vector<std::string> csvArguments = arguments, jsonArguments = arguments;
  csvArguments.insert(csvArguments.begin(), "--csv");
  jsonArguments.insert(jsonArguments.begin(), "--json");
  const CommandOutput csv = Analyze(csvArguments), json = Analyze(jsonArguments);
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // Python prints the JSON's values in the CSV's columns.
  std::ofstream(Path("response.json")) << json.out;
  const CommandOutput python = RunCommand(
      {"python3", "-c",
       "import json, sys\n"
       "c = json.load(open(sys.argv[1]))['files'][0]['channels'][0]\n"
       "for i, p in enumerate(c['response']):\n"
       "    h = [c['h%d' % k][i]['db'] if i < len(c['h%d' % k]) else '' for k in (2, 3, 4, 5)]\n"
       "    print(','.join(str(v) for v in [p['hz'], p['db'], p['phase_deg'],\n"
       "                                    p['group_delay_ms']] + h))\n",
       Path("response.json")});
  ASSERT_EQ(python.exitCode, 0) << python.err;
  const auto rows = Rows(csv.out), expected = Rows(python.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
            "file,channel,hz,db,phase_deg,group_delay_ms,h2_db,h3_db,h4_db,h5_db");
  ASSERT_EQ(rows.size(), expected.size() + 1);
  ASSERT_GT(expected.size(), 200u);
  std::size_t harmonicCells = 0;
  for (std::size_t r = 0; r < expected.size(); ++r) {
    const auto& row = rows[r + 1];
    ASSERT_EQ(row.size(), 10u) << r;
    EXPECT_EQ(row[0], Path("rec.f32"));
    EXPECT_EQ(row[1], "1");
    for (std::size_t i = 0; i < expected[r].size(); ++i) {
      const std::string& want = expected[r][i];
      if (want.empty()) {
        EXPECT_EQ(row[i + 2], "") << "row " << r << ", column " << i;
        continue;
      }
      // The JSON prints 2 to 4 decimals; the CSV as many.
      EXPECT_NEAR(std::stod(row[i + 2]), std::stod(want), 5e-5 + 1e-9 * std::fabs(std::stod(want)))
          << "row " << r << ", column " << i;
      harmonicCells += i >= 4;
    }
  }
  EXPECT_GT(harmonicCells, 4 * 100u);
}

// The plots have a panel for each thing shown, the first 450 pixels high
// and the others 300: a response's magnitude, phase and group delay for each
// channel that has one; a spectrum for each channel.
TEST_F(CliResponseOutputsTest, APlotHasAPanelForEachChannelAndMeasure) {
  const std::vector<float> sweep = Sweep(1);
  WriteRawFloat(Path("ref.f32"), sweep);
  std::vector<float> stereo, stereoReference;
  for (const float v : sweep) {
    stereo.insert(stereo.end(), {v, 0.5f * v});
    stereoReference.insert(stereoReference.end(), {v, 0.0f});
  }
  WriteRawFloat(Path("stereo-ref.f32"), stereoReference);
  WriteRawFloat(Path("stereo.f32"), stereo);
  std::vector<float> tone;
  for (int i = 0; i < kRate; ++i)
    tone.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * i / kRate)));
  WriteRawFloat(Path("tone.f32"), tone);
  const auto size = [&](const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    std::vector<unsigned char> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG") << name;
    const auto word = [&](int at) {
      return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
    };
    return std::to_string(word(16)) + "x" + std::to_string(word(20));
  };
  const struct {
    std::vector<std::string> arguments;
    std::string size;
  } cases[] = {
      {{"--response", Path("ref.f32"), Path("ref.f32")}, "800x1050"},
      {{"-c", "2", "--response", Path("stereo-ref.f32"), Path("stereo.f32")}, "800x1950"},
      {{Path("tone.f32")}, "800x450"},
      {{"-c", "2", Path("stereo.f32")}, "800x750"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), {"--plot", Path("plot.png")});
    const CommandOutput run = Analyze(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("  channel 1\n"), std::string::npos) << "the report first";
    EXPECT_EQ(size("plot.png"), c.size) << arguments.back();
    std::filesystem::remove(Path("plot.png"));
  }
  const CommandOutput svg = Analyze({"--plot", Path("plot.svg"), Path("tone.f32")});
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  std::ifstream in(Path("plot.svg"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<svg"), std::string::npos);
}

// A recording whose every channel is silent has no response to draw or
// write: the report says so, and the files are refused with status 1.
TEST_F(CliResponseOutputsTest, ASilentRecordingHasNothingToWrite) {
  WriteRawFloat(Path("ref.f32"), Sweep(1));
  WriteRawFloat(Path("silence.f32"), std::vector<float>(kRate, 0.0f));
  for (const auto& [option, name, what] :
       {std::tuple{"--impulse", "ir.wav", "The impulse response"},
        std::tuple{"--plot", "plot.png", "The plot"}}) {
    const CommandOutput run =
        Analyze({"--response", Path("ref.f32"), option, Path(name), Path("silence.f32")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("    response        none: the channel is silent\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, std::string("sonavel-cli: ") + what + " cannot be made: every channel of " +
                           Path("silence.f32") + " is silent\n");
    EXPECT_FALSE(std::filesystem::exists(Path(name)));
  }
}

// What cannot be followed is refused with status 2 before any file is read
// or written.
TEST_F(CliResponseOutputsTest, TheOptionsAreRefusedWhereTheyCannotBeFollowed) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--csv", "--json", "--response", "r", "x"}, "--csv: cannot be given with --json"},
      {{"--csv", "x"}, "--csv: needs --response REF"},
      {{"--impulse", "ir.wav", "x"}, "--impulse: needs --response REF"},
      {{"--impulse", "ir.flac", "--response", "r", "x"},
       "--impulse: 'ir.flac' is not a file name ending in .wav"},
      {{"--impulse", "ir.wav", "--response", "r", "x", "y"}, "--impulse: takes one FILE"},
      {{"--plot", "p.png", "x", "y"}, "--plot: takes one FILE"},
      {{"--plot", "p.jpg", "x"}, "--plot: 'p.jpg' is not a file name ending in .png or .svg"},
      {{"--csv=yes", "x"}, "--csv: takes no value"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "analyze");
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sonavel-cli: " + c.message + "\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
}  // namespace sonavel::test
