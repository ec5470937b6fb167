// Any stretch of a signal is the same bytes as that stretch of the whole
// signal, however it is cut, on every path; and the streamed files are the
// files the whole buffer makes.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "files/pcm_file.h"
#include "files/stream_output.h"
#include "files/wav_file.h"
#include "signal/error.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/support/error_message.h"
#include "tests/support/test_directory.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;

using ByteVector = std::vector<std::uint8_t>;

ByteVector BytesOf(const SignalBuffer& buffer) {
  return {buffer.Data(), buffer.Data() + buffer.Size()};
}

ByteVector Whole(const SignalDefinition& tone, SynthesisPath path,
                 const SignalFormat& format = kDefaultSignalFormat) {
  SignalBuffer buffer(format);
  GenerateSignal(tone, buffer, {path});
  return BytesOf(buffer);
}

const char* NameOf(SynthesisPath path) {
  switch (path) {
    case SynthesisPath::kFastest:
      return "fastest path";
    case SynthesisPath::kExact:
      return "exact path";
    case SynthesisPath::kFourLanes:
      return "four lanes";
  }
  return "?";
}

// Sweeps up and down and a constant tone, every waveform; the triangle's
// sweep hands samples to the exact evaluation inside the fast one.
std::vector<SignalDefinition> Tones() {
  std::vector<SignalDefinition> tones;
  for (const WaveformName& w : kWaveforms) {
    if (IsNoise(w.waveform)) {
      // A filtered noise is computed in order: a stretch starts over or runs on.
      SignalDefinition noise{SourceOf(w.waveform, 0, 0), 44100 * 3, GainOf(-20)};
      std::get<NoiseSource>(noise.Source).Seed = 7;
      tones.push_back(noise);
      std::get<NoiseSource>(noise.Source).BandLow = 500;
      std::get<NoiseSource>(noise.Source).BandHigh = 2500;
      tones.push_back(noise);
      continue;
    }
    tones.push_back({SourceOf(w.waveform, 100, 10000), 44100, GainOf(-3.5L)});
    SignalDefinition exponential{SourceOf(w.waveform, 20000, 20), 60000, GainOf(-1)};
    std::get<ToneSource>(exponential.Source).Law = SweepLaw::kLogarithmic;
    tones.push_back(exponential);
    tones.push_back({SourceOf(w.waveform, 22050, 10), 30011, GainOf(0)});
    tones.push_back({SourceOf(w.waveform, 1001, 1001), 20000, GainOf(-20)});
  }
  return tones;
}

TEST(GenerateSamples, StretchesCutAtRandomAreTheWholeSignal) {
  std::mt19937 random(20261215);
  for (SynthesisPath path :
       {SynthesisPath::kFastest, SynthesisPath::kFourLanes, SynthesisPath::kExact}) {
    for (const SignalDefinition& tone : Tones()) {
      SCOPED_TRACE(std::string(NameOf(path)) + ", waveform " +
                   std::to_string(IndexOf(WaveformOf(tone))) + ", " +
                   std::to_string(ToneOf(tone) ? ToneOf(tone)->StartFrequency : 0) + " Hz");
      const ByteVector whole = Whole(tone, path);
      ASSERT_EQ(whole.size(), 2 * static_cast<std::size_t>(tone.SampleCount));
      // Stretches of 1 to a few thousand samples, some shorter than a lane
      // group, some across the threads' blocks.
      SignalBuffer pieces;
      for (std::int64_t first = 1; first <= tone.SampleCount;) {
        const std::int64_t count =
            std::uniform_int_distribution<std::int64_t>(1, random() % 4 ? 40 : 20000)(random);
        GenerateSamples(tone, first, count, pieces, {path});
        first += count;
      }
      EXPECT_TRUE(BytesOf(pieces) == whole) << "the stretches differ from the whole signal";
    }
  }
}

TEST(GenerateSamples, AStretchIsCutToTheSignal) {
  const SignalDefinition tone{SourceOf(Waveform::kSine, 440, 880), 1000, GainOf(0)};
  const ByteVector whole = Whole(tone, SynthesisPath::kFastest);
  const struct {
    std::int64_t first;
    std::int64_t count;
    std::size_t from, to;  // samples, 1-based, of what is appended; from > to: none
  } cases[] = {
      {1, 1000, 1, 1000},
      {-5, 10, 1, 4},
      {995, 100, 995, 1000},
      {1001, 5, 1, 0},
      {0, 1, 1, 0},
      {500, 0, 1, 0},
      {500, -3, 1, 0},
      {LLONG_MIN, 10, 1, 0},
      {-10, LLONG_MAX, 1, 1000},
      {LLONG_MAX, LLONG_MAX, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.count));
    SignalBuffer buffer;
    GenerateSamples(tone, c.first, c.count, buffer);
    const ByteVector expected =
        c.from > c.to ? ByteVector{}
                      : ByteVector(whole.begin() + 2 * (c.from - 1), whole.begin() + 2 * c.to);
    EXPECT_TRUE(BytesOf(buffer) == expected);
  }
}

// More than two stream blocks of a sweep, in order, in blocks no longer than
// promised.
TEST(GenerateSignalInBlocks, HandsOverTheWholeSignalBlockByBlock) {
  const SignalDefinition tone{SourceOf(Waveform::kTriangular, 20, 20000),
                              2 * kSamplesPerStreamBlock + 4097, GainOf(-1)};
  ByteVector streamed;
  int blocks = 0;
  GenerateSignalInBlocks(tone, kDefaultSignalFormat, [&](const SignalBuffer& block) {
    EXPECT_LE(block.Size(), 2 * static_cast<std::size_t>(kSamplesPerStreamBlock));
    EXPECT_EQ(block.Format(), kDefaultSignalFormat);
    streamed.insert(streamed.end(), block.Data(), block.Data() + block.Size());
    ++blocks;
  });
  EXPECT_EQ(blocks, 3);
  EXPECT_TRUE(streamed == Whole(tone, SynthesisPath::kFastest));
}

// An error hands over the samples before it, as GenerateSignal keeps them.
TEST(GenerateSignalInBlocks, AnErrorComesAfterTheSamplesBeforeIt) {
  // A slow sweep at +100 dB first leaves the 32-bit range tens of thousands
  // of samples in.
  const SignalDefinition tone{SourceOf(Waveform::kSine, 0, 1), 441000, 1e5L};  // exactly +100 dB
  SignalBuffer whole;
  const std::string wholeError = test::ErrorMessageOf([&] { GenerateSignal(tone, whole); });
  ASSERT_EQ(wholeError, kInvalidFloatingPointOperation);
  ByteVector streamed;
  const std::string error = test::ErrorMessageOf([&] {
    GenerateSignalInBlocks(tone, kDefaultSignalFormat, [&](const SignalBuffer& block) {
      streamed.insert(streamed.end(), block.Data(), block.Data() + block.Size());
    });
  });
  EXPECT_EQ(error, wholeError);
  EXPECT_TRUE(streamed == BytesOf(whole));
}

TEST(SynthesisFormat, TheChannelsAreTheSignalsAndTheRateAtLeast1Hz) {
  const SignalDefinition tone{SourceOf(Waveform::kSine, 1000, 1000), 100, GainOf(0)};
  const struct {
    SignalFormat format;
    const char* message;
  } refused[] = {
      {{48000, 2, SampleEncoding::kInteger24},
       "Cannot make 48000 Hz, 2 channels, 24-bit integer samples: the signal has 1 channel"},
      {{44100, 6, SampleEncoding::kFloat32, 0x3F},
       "Cannot make 44100 Hz, 6 channels (FL FR FC LFE BL BR), 32-bit float samples: the signal "
       "has 1 channel"},
      {{44100, 19, SampleEncoding::kFloat32},
       "Cannot make 44100 Hz, 19 channels, 32-bit float samples: the synthesis makes 1 to 18 "
       "channels, at 1 Hz or more"},
      {{0, 1, SampleEncoding::kInteger16},
       "Cannot make 0 Hz, 1 channel, 16-bit integer samples: the synthesis makes 1 to 18 "
       "channels, at 1 Hz or more"},
  };
  for (const auto& r : refused) {
    SignalBuffer buffer(r.format);
    EXPECT_EQ(test::ErrorMessageOf([&] { GenerateSignal(tone, buffer); }), r.message);
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(test::ErrorMessageOf(
                  [&] { GenerateSignalInBlocks(tone, r.format, [](const SignalBuffer&) {}); }),
              r.message);
  }
}

// The rate is the buffer's: a 1 kHz sine at 48000 Hz has 48 samples a cycle,
// and the vector evaluation gives the exact one's samples at other rates too.
TEST(SynthesisFormat, TheSampleRateIsTheBuffers) {
  const SignalFormat rate48k{48000, 1, SampleEncoding::kInteger16};
  SignalBuffer buffer(rate48k);
  GenerateSignal({SourceOf(Waveform::kSine, 1000, 1000), 48000, GainOf(0)}, buffer);
  ASSERT_EQ(buffer.Size(), 96000u);
  for (std::size_t m = 1; m <= 48000; ++m) {
    const auto sample =
        static_cast<std::int16_t>(buffer.Data()[2 * m - 2] | (buffer.Data()[2 * m - 1] << 8));
    const double expected =
        32767 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(m) / 48000);
    ASSERT_LE(std::abs(sample - expected), 0.5 + 1e-6) << "m = " << m;
  }
  for (int rate : {8000, 22050, 48000, 96000, 192000}) {
    const SignalFormat format{rate, 1, SampleEncoding::kInteger16};
    for (const WaveformName& w : kWaveforms) {
      if (IsNoise(w.waveform)) continue;
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::string(w.key));
      const SignalDefinition sweep{SourceOf(w.waveform, 10, rate / 2), 2 * rate, GainOf(-1)};
      const ByteVector fast = Whole(sweep, SynthesisPath::kFastest, format);
      ASSERT_EQ(fast.size(), 4 * static_cast<std::size_t>(rate));
      EXPECT_TRUE(fast == Whole(sweep, SynthesisPath::kExact, format));
    }
  }
}

// The vector evaluation covers every integer encoding (its bounds are relative
// to the peak) and leaves the fade to the exact one: in each encoding, on
// each channel, with a fade, the two paths give the same bytes. A float
// sample is the exact value rounded once.
TEST(SynthesisFormat, EveryEncodingAndChannelIsTheExactEvaluations) {
  for (const SampleEncoding encoding : {SampleEncoding::kInteger16, SampleEncoding::kInteger24,
                                        SampleEncoding::kInteger32, SampleEncoding::kFloat32}) {
    for (const ChannelMap channel : {ChannelMap::Mono(), ChannelMap::Left(), ChannelMap::Both()}) {
      const SignalFormat format{48000, channel.Count(), encoding};
      for (const WaveformName& w : kWaveforms) {
        if (IsNoise(w.waveform)) continue;
        SCOPED_TRACE(DescribeFormat(format) + ", " + std::string(w.key));
        for (const SweepLaw law :
             {SweepLaw::kLinear, SweepLaw::kLogarithmic, SweepLaw::kLogarithmicSync}) {
          SignalDefinition sweep{SourceOf(w.waveform, 10, 24000), 96000, GainOf(-0.5L)};
          std::get<ToneSource>(sweep.Source).Law = law;
          sweep.Channels = channel;
          sweep.Envelope.FadeFrames = 4801;
          const ByteVector fast = Whole(sweep, SynthesisPath::kFastest, format);
          ASSERT_EQ(fast.size(), 96000u * format.BytesPerFrame());
          EXPECT_TRUE(fast == Whole(sweep, SynthesisPath::kExact, format));
        }
      }
    }
  }
}

using StreamedFile = test::InTestDirectory;

ByteVector Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Longer than a stream block: the files are those of the whole buffer.
TEST_F(StreamedFile, IsTheFileOfTheWholeBuffer) {
  const SignalDefinition tone{SourceOf(Waveform::kSquare, 10, 22050), 30 * 44100, GainOf(-6)};
  SignalBuffer buffer;
  GenerateSignal(tone, buffer);
  const fs::path pcm = dir_ / "whole.pcm";
  const fs::path wav = dir_ / "whole.wav";
  SaveToFile(buffer, pcm.string());
  SaveToWavFile(buffer, wav.string());
  const fs::path streamedPcm = dir_ / "streamed.pcm";
  const fs::path streamedWav = dir_ / "streamed.wav";
  StreamToFile(tone, kDefaultSignalFormat, streamedPcm.string());
  StreamToWavFile(tone, kDefaultSignalFormat, streamedWav.string());
  EXPECT_TRUE(Read(streamedPcm) == Read(pcm));
  EXPECT_TRUE(Read(streamedWav) == Read(wav));
  EXPECT_EQ(fs::file_size(streamedWav), kWavHeaderSize + buffer.Size());
}

TEST_F(StreamedFile, ARefusedFormatCreatesNoFile) {
  const fs::path file = dir_ / "stereo.wav";
  EXPECT_THROW(StreamToWavFile({SourceOf(Waveform::kSine, 1000, 1000), 44100, GainOf(0)},
                               {44100, 2, SampleEncoding::kInteger16}, file.string()),
               Error);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace sonavel
