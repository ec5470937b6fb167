// Files read and measured: the levels sample for sample, the same analysis
// from every container and encoding, and the files that cannot be read.

#include "analysis/analyze_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>

#include "analysis/decibels.h"
#include "signal/error.h"
#include "tests/analysis/pcm_writer.h"
#include "tests/support/command.h"
#include "tests/support/test_directory.h"

namespace sonavel::test {
namespace {

using analysis::AnalyzeFile;
using analysis::FileAnalysis;
using analysis::RawFormat;

class AnalyzeFileTest : public InTestDirectory {
 protected:
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Runs sox, which must be there.
  static void Sox(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"sox"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CommandOutput run = RunCommand(command);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
};

// Levels are exact: the peak, the clipped count at the encoding's largest
// and smallest codes (and not one code short of them), the mean and the RMS.
TEST_F(AnalyzeFileTest, LevelsCountEverySample) {
  const struct {
    int bits;
    std::vector<std::int64_t> codes;
    double peak, rms, dc;
    std::int64_t clipped;
  } cases[] = {
      {16, {32767, -32768, 32766, -32767, 0, 100}, 1.0, 0, 0, 2},
      {24, {8388607, 8388606, -8388607, 4194304, 0, 0}, 8388607.0 / 8388608, 0, 0, 1},
      {32, {-2147483648LL, 2147483647LL, 0, 0}, 1.0, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    WriteRaw(Path("levels.raw"), c.codes, c.bits);
    const FileAnalysis file = AnalyzeFile(Path("levels.raw"), RawFormat{8000, c.bits, false, 1});
    ASSERT_EQ(file.channels.size(), 1u);
    const analysis::Levels& levels = file.channels[0].levels;
    double sum = 0, squares = 0;
    for (const std::int64_t code : c.codes) {
      const double v = static_cast<double>(code) / std::ldexp(1.0, c.bits - 1);
      sum += v;
      squares += v * v;
    }
    const double n = static_cast<double>(c.codes.size());
    EXPECT_EQ(levels.samples, static_cast<std::int64_t>(c.codes.size()));
    EXPECT_EQ(levels.peak, c.peak);
    EXPECT_EQ(levels.clipped, c.clipped);
    EXPECT_DOUBLE_EQ(levels.dc, sum / n);
    EXPECT_DOUBLE_EQ(levels.rms, std::sqrt(squares / n));
  }

  // Floats clip at +-1 and beyond; two channels are kept apart.
  WriteRawFloat(Path("float.raw"), {1.0f, 0.5f, -1.0f, -0.25f, 1.5f, 0.0f, -0.75f, 0.125f});
  const FileAnalysis file = AnalyzeFile(Path("float.raw"), RawFormat{48000, 32, true, 2});
  ASSERT_EQ(file.channels.size(), 2u);
  EXPECT_EQ(file.format.frames, 4);
  EXPECT_EQ(file.channels[0].levels.clipped, 3);
  EXPECT_EQ(file.channels[0].levels.peak, 1.5);
  EXPECT_DOUBLE_EQ(file.channels[0].levels.dc, (1.0 - 1.0 + 1.5 - 0.75) / 4);
  EXPECT_EQ(file.channels[1].levels.clipped, 0);
  EXPECT_EQ(file.channels[1].levels.peak, 0.5);
  EXPECT_DOUBLE_EQ(file.channels[1].levels.dc, (0.5 - 0.25 + 0.125) / 4);

  // One to four channels of 7 frames, counted in lanes of four samples and
  // the frames left over: each channel gets its own samples, and only them.
  for (int channels = 1; channels <= 4; ++channels) {
    SCOPED_TRACE(channels);
    std::vector<float> frames;
    for (int i = 0; i < 7; ++i)
      for (int c = 0; c < channels; ++c)
        frames.push_back(i == 2 * c ? (c % 2 ? -1.0f : 1.0f)
                                    : static_cast<float>((c + 1) * 0.1 * std::sin(i + c)));
    WriteRawFloat(Path("many.raw"), frames);
    const FileAnalysis many = AnalyzeFile(Path("many.raw"), RawFormat{48000, 32, true, channels});
    ASSERT_EQ(many.channels.size(), static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
      double peak = 0, sum = 0, squares = 0;
      std::int64_t clipped = 0;
      for (int i = 0; i < 7; ++i) {
        const double v = frames[static_cast<std::size_t>(i * channels + c)];
        peak = std::max(peak, std::fabs(v));
        sum += v;
        squares += v * v;
        clipped += std::fabs(v) >= 1;
      }
      const analysis::Levels& levels = many.channels[static_cast<std::size_t>(c)].levels;
      EXPECT_EQ(levels.samples, 7);
      EXPECT_EQ(levels.peak, peak) << c;
      EXPECT_EQ(levels.clipped, clipped) << c;
      EXPECT_DOUBLE_EQ(levels.dc, sum / 7) << c;
      EXPECT_DOUBLE_EQ(levels.rms, std::sqrt(squares / 7)) << c;
    }
  }
}

// One recording as raw PCM, WAV, WAVE_FORMAT_EXTENSIBLE and FLAC reads the
// same everywhere, in each channel its own tone.
TEST_F(AnalyzeFileTest, EveryContainerReadsTheSame) {
  const auto left = Quantised(Sines({{0.5, 1000}}, 48000, 48000), 24);
  const auto right = Quantised(Sines({{0.25, 3001.5}}, 48000, 48000), 24);
  std::vector<std::int64_t> interleaved;
  for (std::size_t i = 0; i < left.size(); ++i) {
    interleaved.push_back(left[i]);
    interleaved.push_back(right[i]);
  }
  WriteRaw(Path("tone.raw"), interleaved, 24);
  const std::vector<std::string> raw{"-t", "raw", "-r", "48000",         "-e", "signed", "-b",
                                     "24", "-c",  "2",  Path("tone.raw")};
  auto to = [&](std::vector<std::string> output) {
    std::vector<std::string> arguments = raw;
    arguments.insert(arguments.end(), output.begin(), output.end());
    return arguments;
  };
  Sox(to({Path("tone.wav")}));
  Sox(to({"-t", "wavpcm", Path("plain.wav")}));
  Sox(to({Path("tone.flac")}));

  const FileAnalysis reference = AnalyzeFile(Path("tone.raw"), RawFormat{48000, 24, false, 2});
  EXPECT_EQ(reference.format.container, "raw PCM");
  ASSERT_EQ(reference.channels.size(), 2u);
  ASSERT_TRUE(reference.channels[0].tone && reference.channels[1].tone);
  EXPECT_NEAR(reference.channels[0].tone->frequency, 1000, 0.01);
  EXPECT_NEAR(reference.channels[1].tone->frequency, 3001.5, 0.01);
  for (const char* name : {"tone.wav", "plain.wav", "tone.flac"}) {
    SCOPED_TRACE(name);
    const FileAnalysis file = AnalyzeFile(Path(name), std::nullopt);
    EXPECT_EQ(file.format.container, std::string(name).ends_with("flac") ? "FLAC" : "WAV");
    EXPECT_EQ(file.format.rate, 48000);
    EXPECT_EQ(file.format.bits, 24);
    EXPECT_FALSE(file.format.isFloat);
    EXPECT_EQ(file.format.frames, 48000);
    ASSERT_EQ(file.channels.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
      const auto& got = file.channels[c];
      const auto& want = reference.channels[c];
      EXPECT_EQ(got.levels.peak, want.levels.peak);
      EXPECT_EQ(got.levels.rms, want.levels.rms);
      EXPECT_EQ(got.levels.dc, want.levels.dc);
      ASSERT_TRUE(got.tone);
      EXPECT_EQ(got.tone->frequency, want.tone->frequency);
      EXPECT_EQ(got.tone->thdPlusNoise, want.tone->thdPlusNoise);
    }
  }
}

// A file longer than the stretch the tone is measured over: its levels count
// every sample, and its tone is found in the middle, past a lead-in of noise
// and before a tail of silence.
TEST_F(AnalyzeFileTest, ALongFileIsMeasuredWhole) {
  const int rate = 16000;
  const std::int64_t frames = analysis::kToneFrames + 20 * rate;
  auto x = Sines({{0.5, 440.25}}, rate, frames);
  for (std::int64_t i = 0; i < 8 * rate; ++i) x[static_cast<std::size_t>(i)] = i % 2 ? 0.9 : -0.9;
  for (std::int64_t i = frames - 8 * rate; i < frames; ++i) x[static_cast<std::size_t>(i)] = 0;
  WriteRaw(Path("long.raw"), Quantised(x, 16), 16);
  const FileAnalysis file = AnalyzeFile(Path("long.raw"), RawFormat{rate, 16, false, 1});
  EXPECT_EQ(file.format.frames, frames);
  EXPECT_EQ(file.channels[0].levels.samples, frames);
  EXPECT_EQ(file.channels[0].levels.peak, std::llround(0.9 * 32768) / 32768.0);
  ASSERT_TRUE(file.channels[0].tone);
  EXPECT_NEAR(file.channels[0].tone->frequency, 440.25, 0.01);
}

// A recording of a sweep too long for one transform (47 s at 48 kHz) is
// deconvolved in pieces as it is read: the sweep 30 s in, flat, with the
// silence beside it in the other channel.
TEST_F(AnalyzeFileTest, ALongRecordingOfASweepIsDeconvolvedInPieces) {
  constexpr double kRate = 48000;
  std::vector<float> sweep(static_cast<std::size_t>(2 * kRate));
  const double l = 2 / std::log(1000.0);
  for (std::size_t i = 0; i < sweep.size(); ++i)
    sweep[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 20 * l *
                                                 std::expm1(static_cast<double>(i) / kRate / l)));
  WriteRawFloat(Path("ref.f32"), sweep);
  std::vector<float> recording(static_cast<std::size_t>(2 * 47 * kRate), 0.0f);
  for (std::size_t i = 0; i < sweep.size(); ++i)
    recording[2 * (static_cast<std::size_t>(30 * kRate) + i)] = 0.25f * sweep[i];
  WriteRawFloat(Path("rec.f32"), recording);
  const analysis::SweepReference reference =
      analysis::ReadSweepReference(Path("ref.f32"), RawFormat{48000, 32, true, 1});
  const FileAnalysis file = AnalyzeFile(Path("rec.f32"), RawFormat{48000, 32, true, 2}, &reference);
  ASSERT_EQ(file.channels.size(), 2u);
  ASSERT_TRUE(file.channels[0].response);
  EXPECT_FALSE(file.channels[1].response) << "silent";
  const analysis::SweepResponse& r = *file.channels[0].response;
  EXPECT_NEAR(r.delayMs, 30000, 0.01);
  ASSERT_GT(r.response.size(), 200u);
  for (const auto& p : r.response) EXPECT_NEAR(p.db, 0.0, 0.05) << p.hz << " Hz";
  for (const auto& p : r.harmonics[0]) EXPECT_LT(p.db, -80) << p.hz << " Hz";
}

// An empty raw file has nothing to measure, and says so.
TEST_F(AnalyzeFileTest, AnEmptyFileHasNoLevelsAndNoTone) {
  std::ofstream(Path("empty.raw")).close();
  const FileAnalysis file = AnalyzeFile(Path("empty.raw"), RawFormat{});
  EXPECT_EQ(file.format.frames, 0);
  ASSERT_EQ(file.channels.size(), 1u);
  EXPECT_EQ(file.channels[0].levels.samples, 0);
  EXPECT_FALSE(file.channels[0].tone);
}

// `bytes` of `from`, with `patch` written over them at `at`, as `to`.
void CopyBytes(const std::string& from, const std::string& to, std::size_t bytes,
               std::size_t at = 0, const std::string& patch = "") {
  std::ifstream in(from, std::ios::binary);
  std::string data(std::istreambuf_iterator<char>(in), {});
  data.resize(std::min(bytes, data.size()));
  data.replace(at, patch.size(), patch);
  std::ofstream(to, std::ios::binary) << data;
}

// What cannot be read is named with the reason: a WAV or FLAC file that is
// damaged says what is wrong with it; a file of another kind (an MP3 here)
// is refused before any decoder looks at it.
TEST_F(AnalyzeFileTest, UnreadableFilesSayWhy) {
  std::ofstream(Path("text.wav")) << "not a sound at all, but long enough to be looked at\n";
  Sox({"-n", "-e", "u-law", Path("ulaw.wav"), "synth", "0.1", "sine", "1000"});
  Sox({"-n", "-r", "44100", "-b", "16", Path("tone.wav"), "synth", "0.1", "sine", "1000"});
  Sox({"-n", Path("tone.flac"), "synth", "0.1", "sine", "1000"});
  CopyBytes(Path("tone.wav"), Path("cut.wav"), 30);
  CopyBytes(Path("tone.wav"), Path("nochannel.wav"), 1 << 20, 22, std::string(2, '\0'));
  CopyBytes(Path("tone.flac"), Path("cut.flac"), 100);
  CopyBytes(Path("tone.flac"), Path("garbled.flac"), 1 << 20, 3000, std::string(400, '\xFF'));
  {
    // An ID3v2 tag of no length, then MPEG audio frames.
    std::ofstream mp3(Path("take.mp3"), std::ios::binary);
    mp3 << "ID3" << std::string("\x03\0\0\0\0\0\0", 7);
    for (int i = 0; i < 20; ++i) mp3 << "\xFF\xFB\x90\x64" << std::string(413, '\0');
  }
  std::filesystem::create_directory(Path("folder"));
  const struct {
    std::string path, message;
  } cases[] = {
      {Path("missing.wav"), "No such file or directory"},
      {Path("folder"), "Is a directory"},
      {Path("text.wav"), "not a WAV or FLAC file"},
      {Path("take.mp3"), "not a WAV or FLAC file"},
      {Path("ulaw.wav"), "its samples are neither PCM nor float"},
      {Path("cut.wav"), "a damaged WAV file: no 'data' chunk marker"},
      {Path("nochannel.wav"), "a damaged WAV file: channel count is zero"},
      {Path("cut.flac"), "a damaged FLAC file: unknown error in flac decoder"},
      // Damage part way, found as the samples are read.
      {Path("garbled.flac"), "a damaged FLAC file: flac decoder lost sync"},
  };
  for (const auto& c : cases) {
    try {
      AnalyzeFile(c.path, std::nullopt);
      ADD_FAILURE() << c.path << " was read";
    } catch (const Error& error) {
      EXPECT_EQ(error.Message(), "Cannot read file " + c.path + ": " + c.message);
    }
  }
}

// A float sample that is not a number, or infinite, is damage that the
// message places, not silence or a level.
TEST_F(AnalyzeFileTest, ASampleThatIsNoNumberIsDamage) {
  const struct {
    float bad;
    const char* what;
  } cases[] = {{std::numeric_limits<float>::quiet_NaN(), "not a number"},
               {-std::numeric_limits<float>::infinity(), "infinite"}};
  for (const auto& c : cases) {
    // Two channels; frame 70000 lies in the second block read.
    std::vector<float> samples(2 * 100000, 0.25f);
    samples[2 * 70000 + 1] = c.bad;
    WriteRawFloat(Path("bad.f32"), samples);
    try {
      AnalyzeFile(Path("bad.f32"), RawFormat{48000, 32, true, 2});
      ADD_FAILURE() << c.what << " was read";
    } catch (const Error& error) {
      EXPECT_EQ(error.Message(), "Cannot read file " + Path("bad.f32") +
                                     ": it is damaged: sample 70000 of channel 2 is " + c.what);
    }
  }
}

// A FLAC file whose header does not give its length (its total of samples
// 0, as a stream writes it) is measured as it reads: its tone, its length,
// and a sweep in it.
TEST_F(AnalyzeFileTest, AFlacFileOfUnknownLengthIsMeasuredWhole) {
  Sox({"-n", "-r", "44100", Path("tone.flac"), "synth", "0.5", "sine", "1000"});
  Sox({"-n", "-r", "44100", "-b", "16", Path("sweep.wav"), "synth", "1", "sine", "20/20000"});
  Sox({Path("sweep.wav"), Path("sweep.flac"), "pad", "0", "0.5"});
  for (const std::string name : {"tone.flac", "sweep.flac"}) {
    // STREAMINFO's total of samples: the low 4 bits of byte 21 and bytes 22 to 25.
    std::ifstream in(Path(name.c_str()), std::ios::binary);
    std::string data(std::istreambuf_iterator<char>(in), {});
    data[21] = static_cast<char>(data[21] & 0xF0);
    data.replace(22, 4, std::string(4, '\0'));
    std::ofstream(Path(("unknown-" + name).c_str()), std::ios::binary) << data;
  }
  const FileAnalysis tone = AnalyzeFile(Path("unknown-tone.flac"), std::nullopt);
  EXPECT_EQ(tone.format.frames, 22050);
  ASSERT_TRUE(tone.channels[0].tone);
  EXPECT_NEAR(tone.channels[0].tone->frequency, 1000, 0.01);
  const analysis::SweepReference reference =
      analysis::ReadSweepReference(Path("sweep.wav"), std::nullopt);
  const FileAnalysis sweep = AnalyzeFile(Path("unknown-sweep.flac"), std::nullopt, &reference);
  EXPECT_EQ(sweep.format.frames, 44100 * 3 / 2);
  ASSERT_TRUE(sweep.channels[0].response);
  EXPECT_NEAR(sweep.channels[0].response->delayMs, 0, 0.01);
}

// Two channels, the tone on one: the other's component at the tone's
// frequency relative to it, whatever else it carries; none where both carry
// a signal.
TEST_F(AnalyzeFileTest, CrosstalkIsTheOtherChannelAtTheTonesFrequency) {
  const double rate = 48000;
  const auto tone = Sines({{0.5, 997, 0.3}}, rate, 96000);
  const double none = -std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double leakDb;  // of the tone into the other channel
    double humDb;   // a 50 Hz hum there, relative to the tone
    bool bothDriven;
  } cases[] = {
      {"a leak at -70 dB", -70, none, false},
      {"a leak at -100 dB beside a hum at -60 dB", -100, -60, false},
      {"silence", none, none, false},
      {"a tone on both", 0, none, true},
  };
  for (const bool leftDriven : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (leftDriven ? ", left" : ", right"));
      const auto other = Sines({{0.5 * std::pow(10.0, c.leakDb / 20), 997, 1.3},
                                {0.5 * std::pow(10.0, c.humDb / 20), 50}},
                               rate, 96000);
      std::vector<float> frames;
      for (std::size_t i = 0; i < tone.size(); ++i) {
        const double driven = tone[i], quiet = c.bothDriven ? 0.4 * tone[i] : other[i];
        frames.push_back(static_cast<float>(leftDriven ? driven : quiet));
        frames.push_back(static_cast<float>(leftDriven ? quiet : driven));
      }
      WriteRawFloat(Path("stereo.raw"), frames);
      const FileAnalysis file = AnalyzeFile(Path("stereo.raw"), RawFormat{48000, 32, true, 2});
      const std::size_t quiet = leftDriven ? 1 : 0;
      EXPECT_FALSE(file.channels[1 - quiet].crosstalk);
      if (c.bothDriven) {
        EXPECT_FALSE(file.channels[quiet].crosstalk);
        continue;
      }
      ASSERT_TRUE(file.channels[quiet].crosstalk);
      const analysis::Crosstalk& crosstalk = *file.channels[quiet].crosstalk;
      EXPECT_EQ(crosstalk.from, static_cast<int>(1 - quiet));
      EXPECT_NEAR(crosstalk.hz, 997, 0.01);
      if (std::isinf(c.leakDb))
        EXPECT_EQ(crosstalk.ratio, 0);
      else
        EXPECT_NEAR(analysis::AmplitudeDecibels(crosstalk.ratio), c.leakDb, 0.1);
    }
}

// A sweep on the left and, on the right, its first difference scaled by c (a
// coupling that rises by 6 dB an octave): the crosstalk over the sweep is
// |c * (1 - e^-jw)| = 2c sin(pi f / rate) in every band.
TEST_F(AnalyzeFileTest, CrosstalkOverASweepIsTheCouplingsMagnitude) {
  constexpr double kRate = 48000, kCoupling = 0.01;
  std::vector<float> sweep(static_cast<std::size_t>(3 * kRate));
  const double l = 3 / std::log(1000.0);
  for (std::size_t i = 0; i < sweep.size(); ++i)
    sweep[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 20 * l *
                                                 std::expm1(static_cast<double>(i) / kRate / l)));
  WriteRawFloat(Path("ref.f32"), sweep);
  std::vector<float> recording;
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    recording.push_back(sweep[i]);
    const double previous = i > 0 ? sweep[i - 1] : 0.0;
    recording.push_back(static_cast<float>(kCoupling * (sweep[i] - previous)));
  }
  WriteRawFloat(Path("rec.f32"), recording);
  const analysis::SweepReference reference =
      analysis::ReadSweepReference(Path("ref.f32"), RawFormat{48000, 32, true, 1});
  const FileAnalysis file = AnalyzeFile(Path("rec.f32"), RawFormat{48000, 32, true, 2}, &reference);
  EXPECT_FALSE(file.channels[0].crosstalk);
  ASSERT_TRUE(file.channels[1].crosstalk);
  const analysis::Crosstalk& crosstalk = *file.channels[1].crosstalk;
  EXPECT_EQ(crosstalk.from, 0);
  ASSERT_GT(crosstalk.overSweep.size(), 200u);
  for (const analysis::ResponsePoint& p : crosstalk.overSweep)
    EXPECT_NEAR(
        p.db,
        analysis::AmplitudeDecibels(2 * kCoupling * std::sin(std::numbers::pi * p.hz / kRate)), 0.1)
        << p.hz << " Hz";
}

// A channel of noise alone at or below -60 dBFS is idle: the noise in the
// band is its RMS times the root of the band's share, which its SNR is read
// from; louder noise, a tone and silence are not idle.
TEST_F(AnalyzeFileTest, AnIdleChannelReadsItsNoiseInTheBand) {
  const struct {
    double rms;
    analysis::NoiseBand band;
    bool idle;
  } cases[] = {
      {1e-5, {}, true}, {1e-5, {1000, 10000}, true}, {1e-3 * 0.99, {}, true}, {1e-2, {}, false},
      {0, {}, false},
  };
  std::mt19937_64 random(29);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rms << " in " << analysis::DescribeBand(c.band));
    std::normal_distribution<double> gauss(0.0, c.rms);
    std::vector<float> noise(4 * 48000);
    for (float& v : noise) v = c.rms > 0 ? static_cast<float>(gauss(random)) : 0.0f;
    WriteRawFloat(Path("idle.raw"), noise);
    const FileAnalysis file =
        AnalyzeFile(Path("idle.raw"), RawFormat{48000, 32, true, 1}, nullptr, c.band);
    ASSERT_EQ(file.channels[0].idleNoise.has_value(), c.idle);
    EXPECT_FALSE(file.channels[0].tone);
    if (!c.idle) continue;
    EXPECT_NEAR(analysis::AmplitudeDecibels(*file.channels[0].idleNoise),
                analysis::AmplitudeDecibels(
                    c.rms * std::sqrt((std::min(c.band.high, 24000.0) - c.band.low) / 24000)),
                0.1);
  }
}

}  // namespace
}  // namespace sonavel::test
