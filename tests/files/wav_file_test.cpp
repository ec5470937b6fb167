#include "files/wav_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "signal/error.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/support/error_message.h"
#include "tests/support/test_directory.h"
#include "tests/support/wav_reader.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> BytesOf(const SignalBuffer& buffer) {
  return {buffer.Data(), buffer.Data() + buffer.Size()};
}

SignalBuffer Tone(int waveform, int f0, int f1, int seconds, long double level) {
  SignalBuffer buffer;
  GenerateSignal({SourceOf(WaveformAt(waveform), f0, f1), seconds * 44100, GainOf(level)}, buffer);
  return buffer;
}

using WavFile = test::InTestDirectory;

TEST_F(WavFile, TheHeaderIsTheCanonicalOne) {
  const std::vector<std::uint8_t> expected = {
      'R',  'I',  'F',  'F',  0xAC, 0x58, 0x01, 0x00,                     // 36 + 88200
      'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  16, 0, 0, 0, 1, 0,  // PCM
      1,    0,                                                            // one channel
      0x44, 0xAC, 0x00, 0x00,                                             // 44100 Hz
      0x88, 0x58, 0x01, 0x00,                                             // 88200 bytes per second
      2,    0,                                                            // block align
      16,   0,                                                            // bits per sample
      'd',  'a',  't',  'a',  0x88, 0x58, 0x01, 0x00,                     // 88200
  };
  const auto header = WavHeader(kDefaultSignalFormat, 88200);
  EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), expected);
  const auto largest = WavHeader(kDefaultSignalFormat, 0x7FFFFFFE);
  EXPECT_EQ(std::vector<std::uint8_t>(largest.begin() + 4, largest.begin() + 8),
            (std::vector<std::uint8_t>{0x22, 0x00, 0x00, 0x80}));
  EXPECT_EQ(std::vector<std::uint8_t>(largest.begin() + 40, largest.end()),
            (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0x7F}));
}

// The "fmt " chunk is the buffer's format, whatever it is.
TEST(WavHeader, DescribesTheFormatItIsGiven) {
  const struct {
    SignalFormat format;
    std::vector<std::uint8_t> fields;  // tag, channels, rate, bytes a second, align, bits
  } cases[] = {
      {{48000, 2, SampleEncoding::kInteger24},
       {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0x65, 0x04, 0, 6, 0, 24, 0}},
      {{96000, 1, SampleEncoding::kFloat32},
       {3, 0, 1, 0, 0x00, 0x77, 0x01, 0, 0x00, 0xDC, 0x05, 0, 4, 0, 32, 0}},
      {{8000, 6, SampleEncoding::kInteger32},
       {1, 0, 6, 0, 0x40, 0x1F, 0, 0, 0x00, 0xEE, 0x02, 0, 24, 0, 32, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DescribeFormat(c.format));
    const auto header = WavHeader(c.format, 1200);
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin() + 20, header.begin() + 36), c.fields);
  }
}

TEST_F(WavFile, AnIndependentReaderFindsTheFormatAndEverySample) {
  const struct {
    const char* name;
    SignalBuffer buffer;
  } cases[] = {
      {"sine.wav", Tone(0, 1000, 1000, 1, 0)},
      {"square sweep.wav", Tone(1, 100, 10000, 3, -6)},
      {"empty.wav", SignalBuffer()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    SaveToWavFile(c.buffer, path.string());
    const std::vector<std::uint8_t> bytes = Read(path);
    ASSERT_EQ(bytes.size(), 44 + c.buffer.Size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 44, bytes.end()), BytesOf(c.buffer));

    const test::WavReading wav = test::ReadWithPythonWave(path.string());
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.sampleWidth, 2);
    EXPECT_EQ(wav.frameRate, 44100);
    EXPECT_EQ(wav.compression, "NONE");
    EXPECT_EQ(wav.frameCount, static_cast<long>(c.buffer.Size() / 2));
    EXPECT_EQ(wav.frames, BytesOf(c.buffer));
  }
}

TEST_F(WavFile, ReplacesAnExistingFileWithoutAsking) {
  const fs::path path = dir_ / "signal.wav";
  { std::ofstream(path) << std::string(300000, 'x'); }
  const SignalBuffer buffer = Tone(2, 441, 441, 1, -20);
  SaveToWavFile(buffer, path.string());
  EXPECT_EQ(Read(path).size(), 44 + buffer.Size());
}

TEST_F(WavFile, FailuresAreToldAsForThePcmFile) {
  const SignalBuffer buffer = Tone(0, 1000, 1000, 1, 0);
  const std::string missing = (dir_ / "missing" / "signal.wav").string();
  EXPECT_EQ(test::ErrorMessageOf([&] { SaveToWavFile(buffer, missing); }),
            "Cannot create file " + missing);
  EXPECT_EQ(test::ErrorMessageOf([&] { SaveToWavFile(buffer, dir_.string()); }),
            "Cannot create file " + dir_.string());
  EXPECT_EQ(test::ErrorMessageOf([&] { SaveToWavFile(buffer, "/dev/full"); }),
            "Stream write error");
}

}  // namespace
}  // namespace sonavel
