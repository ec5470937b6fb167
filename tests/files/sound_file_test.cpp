#include "files/sound_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_output.h"
#include "files/stream_output.h"
#include "files/wav_file.h"
#include "signal/error.h"
#include "signal/gain.h"
#include "tests/support/command.h"
#include "tests/support/error_message.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_directory.h"
#include "tests/support/wav_reader.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;
using Encoding = SampleEncoding;

std::vector<std::uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> BytesOf(const SignalBuffer& buffer) {
  return {buffer.Data(), buffer.Data() + buffer.Size()};
}

// `frames` frames in `format` that reach every bit of a sample: both
// extremes of the integer encodings first, then a scramble of all values
// (floats: every pattern whose magnitude is below 1, with both signs).
SignalBuffer Samples(const SignalFormat& format, std::size_t frames) {
  SignalBuffer buffer(format);
  const std::size_t width = static_cast<std::size_t>(BytesPerSample(format.encoding));
  const std::size_t samples = frames * static_cast<std::size_t>(format.channels);
  std::uint8_t* out = buffer.Extend(samples * width);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < samples; ++i, out += width) {
    state = state * 1664525u + 1013904223u;
    std::uint32_t value = state;
    if (format.encoding == Encoding::kFloat32) {
      float f = static_cast<float>(state >> 8) / 16777216.0f;  // [0, 1)
      if (state & 1) f = -f;
      std::memcpy(&value, &f, 4);
    } else if (i < 2) {
      // The most negative and the most positive sample.
      const std::uint32_t top = 1u << (8 * width - 1);
      value = i == 0 ? top : top - 1;
    }
    for (std::size_t b = 0; b < width; ++b) out[b] = static_cast<std::uint8_t>(value >> (8 * b));
  }
  return buffer;
}

// The `size` bytes that follow the head of the "data" chunk.
std::vector<std::uint8_t> DataChunkOf(const std::vector<std::uint8_t>& file, std::size_t size) {
  const std::string head(file.begin(), file.begin() + std::min<std::size_t>(file.size(), 512));
  const std::size_t at = head.find("data");
  if (at == std::string::npos || file.size() < at + 8 + size) return {};
  const auto start = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
  return {start, start + static_cast<std::ptrdiff_t>(size)};
}

// The standard output of a command that must succeed, without its last line end.
std::string Output(const std::vector<std::string>& arguments) {
  const test::CommandOutput run = test::RunCommand(arguments);
  EXPECT_EQ(run.exitCode, 0) << arguments[0] << ": " << run.err;
  std::string out = run.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// What sox's own reader finds in the file: type, rate, channels, samples a
// channel, bits and encoding.
std::string SoxInfo(const fs::path& path) {
  std::string info;
  for (const char* field : {"-t", "-r", "-c", "-s", "-b", "-e"})
    info += (info.empty() ? "" : "|") + Output({"soxi", "-V1", field, path.string()});
  return info;
}

// The samples sox decodes from the file, little-endian in the encoding they
// have there.
std::vector<std::uint8_t> SoxSamples(const fs::path& path, const SignalFormat& format) {
  const fs::path raw = path.string() + ".raw";
  const bool isFloat = format.encoding == Encoding::kFloat32;
  Output({"sox", "-V1", path.string(), "-t", "raw", "-e",
          isFloat ? "floating-point" : "signed-integer", "-b",
          std::to_string(BitsPerSample(format.encoding)), "-L", raw.string()});
  return Read(raw);
}

using SoundFile = test::InTestDirectory;

TEST(SoundFileType, FollowsTheEndOfTheName) {
  const struct {
    const char* name;
    SoundFileType type;
  } cases[] = {
      {"a.wav", SoundFileType::kWav},   {"A.WAV", SoundFileType::kWav},
      {"b.flac", SoundFileType::kFlac}, {"dir.flac/B.Flac", SoundFileType::kFlac},
      {".flac", SoundFileType::kFlac},  {"c.pcm", SoundFileType::kRaw},
      {"wav", SoundFileType::kRaw},     {"d.wav.raw", SoundFileType::kRaw},
      {"flac", SoundFileType::kRaw},    {"e.fla", SoundFileType::kRaw},
  };
  for (const auto& c : cases) EXPECT_EQ(SoundFileTypeOf(c.name), c.type) << c.name;
}

// RIFF sizes are 32-bit: 16-bit samples keep the canonical header while its
// RIFF size (36 + data) fits, the others the extensible one while its larger
// header fits too; past that the file is RF64.
TEST(WavLayout, IsChosenByEncodingAndSize) {
  const SignalFormat mono16{44100, 1, Encoding::kInteger16};
  const SignalFormat stereo16{192000, 2, Encoding::kInteger16};
  const SignalFormat stereo24{96000, 2, Encoding::kInteger24};
  const SignalFormat float32{48000, 1, Encoding::kFloat32};
  const struct {
    SignalFormat format;
    std::uint64_t dataBytes;
    WavLayout layout;
  } cases[] = {
      {mono16, 0, WavLayout::kCanonical},
      {stereo16, 0xFFFFFFFFull - 36, WavLayout::kCanonical},
      {stereo16, 0xFFFFFFFFull - 32, WavLayout::kRf64},
      {mono16, 6ull << 30, WavLayout::kRf64},
      {stereo24, 0, WavLayout::kExtensible},
      {stereo24, 0xFFFFFFFFull - 4096, WavLayout::kExtensible},
      {stereo24, 0xFFFFFFFFull - 36, WavLayout::kRf64},
      {float32, 0xFFFFFFFFull + 1, WavLayout::kRf64},
      {{44100, 1, Encoding::kInteger32}, 1000, WavLayout::kExtensible},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WavLayoutFor(c.format, c.dataBytes), c.layout)
        << DescribeFormat(c.format) << ", " << c.dataBytes << " bytes";
}

// Every format in every container the library writes: sox finds the format
// and the count, and decodes exactly the samples the buffer holds; the data
// bytes of the file are the buffer's.
TEST_F(SoundFile, TheLibraryContainersHoldTheSamplesExactly) {
  const struct {
    const char* name;
    SignalFormat format;
    std::size_t frames;
    ContainerWriter::Container container;
    const char* soxInfo;
  } cases[] = {
      {"24 mono.wav",
       {44100, 1, Encoding::kInteger24},
       4801,  // odd data bytes
       ContainerWriter::Container::kWavExtensible,
       "wav|44100|1|4801|24|Signed Integer PCM"},
      {"24 stereo.wav",
       {96000, 2, Encoding::kInteger24},
       5000,
       ContainerWriter::Container::kWavExtensible,
       "wav|96000|2|5000|24|Signed Integer PCM"},
      {"32.wav",
       {192000, 2, Encoding::kInteger32},
       3000,
       ContainerWriter::Container::kWavExtensible,
       "wav|192000|2|3000|32|Signed Integer PCM"},
      {"float.wav",
       {48000, 1, Encoding::kFloat32},
       4000,
       ContainerWriter::Container::kWavExtensible,
       "wav|48000|1|4000|32|Floating Point PCM"},
      {"float rf64.wav",
       {88200, 2, Encoding::kFloat32},
       2500,
       ContainerWriter::Container::kRf64,
       "wav|88200|2|2500|32|Floating Point PCM"},
      {"16 rf64.wav",
       {44100, 1, Encoding::kInteger16},
       2000,
       ContainerWriter::Container::kRf64,
       "wav|44100|1|2000|16|Signed Integer PCM"},
      {"24 rf64.wav",
       {176400, 2, Encoding::kInteger24},
       2000,
       ContainerWriter::Container::kRf64,
       "wav|176400|2|2000|24|Signed Integer PCM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    const SignalBuffer buffer = Samples(c.format, c.frames);
    WriteNewFile(path.string(), [&](os::OutputFile& file) {
      ContainerWriter writer(file, path.string(), c.container, c.format);
      // In pieces, as a stream hands them over.
      const std::size_t half = (c.frames / 2) * static_cast<std::size_t>(c.format.BytesPerFrame());
      writer.Write(buffer.Data(), half);
      writer.Write(buffer.Data() + half, buffer.Size() - half);
      writer.Finish();
    });
    const std::vector<std::uint8_t> file = Read(path);
    const bool rf64 = c.container == ContainerWriter::Container::kRf64;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), rf64 ? "RF64" : "RIFF");
    if (!rf64) {
      // WAVE_FORMAT_EXTENSIBLE, with the encoding in its sub-format.
      EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "fmt ");
      EXPECT_EQ(file[20] | file[21] << 8, 0xFFFE);
      EXPECT_EQ(file[44], c.format.encoding == Encoding::kFloat32 ? 3 : 1);
    }
    EXPECT_EQ(DataChunkOf(file, buffer.Size()), BytesOf(buffer));
    EXPECT_EQ(SoxInfo(path), c.soxInfo);
    EXPECT_EQ(SoxSamples(path, c.format), BytesOf(buffer));
  }
}

// The canonical header stays byte for byte what it always was, for mono and
// stereo at any rate, and Python's reader takes it; the raw file is the
// samples alone.
TEST_F(SoundFile, SixteenBitWavAndRawAreWrittenAsTheyAlwaysWere) {
  for (const SignalFormat format : {SignalFormat{44100, 1, Encoding::kInteger16},
                                    SignalFormat{48000, 2, Encoding::kInteger16}}) {
    SCOPED_TRACE(DescribeFormat(format));
    const SignalBuffer buffer = Samples(format, 3000);
    const fs::path wav = dir_ / "signal.wav";
    SaveToSoundFile(buffer, SoundFileType::kWav, wav.string());
    std::vector<std::uint8_t> expected;
    for (std::uint8_t b : WavHeader(format, static_cast<std::uint32_t>(buffer.Size())))
      expected.push_back(b);
    expected.insert(expected.end(), buffer.Data(), buffer.Data() + buffer.Size());
    EXPECT_EQ(Read(wav), expected);
    const test::WavReading reading = test::ReadWithPythonWave(wav.string());
    EXPECT_EQ(reading.channels, format.channels);
    EXPECT_EQ(reading.sampleWidth, 2);
    EXPECT_EQ(reading.frameRate, format.sampleRate);
    EXPECT_EQ(reading.frames, BytesOf(buffer));

    const fs::path raw = dir_ / "signal.pcm";
    SaveToSoundFile(buffer, SoundFileType::kRaw, raw.string());
    EXPECT_EQ(Read(raw), BytesOf(buffer));
  }
}

// Saved whole or streamed, FLAC holds 16 and 24 bits: flac's own test passes
// and its decoder gives back the very samples.
TEST_F(SoundFile, FlacHoldsSixteenAndTwentyFourBitsExactly) {
  const struct {
    SignalFormat format;
    const char* soxInfo;
  } cases[] = {
      {{44100, 1, Encoding::kInteger16}, "flac|44100|1|70001|16|FLAC"},
      {{48000, 2, Encoding::kInteger16}, "flac|48000|2|70001|16|FLAC"},
      {{96000, 1, Encoding::kInteger24}, "flac|96000|1|70001|24|FLAC"},
      {{192000, 2, Encoding::kInteger24}, "flac|192000|2|70001|24|FLAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DescribeFormat(c.format));
    const fs::path path = dir_ / "signal.flac";
    // More than one chunk of the encoder's input.
    const SignalBuffer buffer = Samples(c.format, 70001);
    SaveToSoundFile(buffer, SoundFileType::kFlac, path.string());
    Output({"flac", "-s", "-t", path.string()});
    EXPECT_EQ(SoxInfo(path), c.soxInfo);
    const fs::path raw = dir_ / "decoded.raw";
    Output({"flac", "-s", "-d", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
            "-o", raw.string(), path.string()});
    EXPECT_EQ(Read(raw), BytesOf(buffer));
  }
}

TEST_F(SoundFile, StreamedFilesAreTheSignalInTheirContainer) {
  const SignalDefinition tone{SourceOf(Waveform::kSine, 440, 3000), 3 * 44100, GainOf(-3)};
  SignalBuffer whole;
  GenerateSignal(tone, whole);
  const fs::path flac = dir_ / "sweep.flac";
  StreamToSoundFile(tone, kDefaultSignalFormat, SoundFileType::kFlac, flac.string());
  const fs::path raw = dir_ / "decoded.raw";
  Output({"flac", "-s", "-d", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "-o",
          raw.string(), flac.string()});
  EXPECT_EQ(Read(raw), BytesOf(whole));

  const fs::path wav = dir_ / "sweep.wav";
  const fs::path canonical = dir_ / "canonical.wav";
  StreamToSoundFile(tone, kDefaultSignalFormat, SoundFileType::kWav, wav.string());
  SaveToWavFile(whole, canonical.string());
  EXPECT_EQ(Read(wav), Read(canonical));

  // A cancel before the first block leaves a valid, empty container.
  const std::atomic<bool> cancel{true};
  StreamToSoundFile(tone, kDefaultSignalFormat, SoundFileType::kFlac, flac.string(),
                    {.cancel = &cancel});
  EXPECT_EQ(Output({"soxi", "-V1", "-s", flac.string()}), "0");
}

TEST_F(SoundFile, FailuresAreToldAndLeaveTheOldFile) {
  const SignalFormat format{48000, 2, Encoding::kInteger24};
  const SignalBuffer buffer = Samples(format, 100000);
  const std::string old = "the file that was there";
  for (const char* name : {"signal.wav", "signal.flac"}) {
    SCOPED_TRACE(name);
    const fs::path path = dir_ / name;
    { std::ofstream(path) << old; }
    {
      // The disk fills up during the samples.
      const test::FileSizeLimit limit(20000);
      EXPECT_EQ(test::ErrorMessageOf(
                    [&] { SaveToSoundFile(buffer, SoundFileTypeOf(name), path.string()); }),
                "Stream write error");
    }
    EXPECT_EQ(Read(path), std::vector<std::uint8_t>(old.begin(), old.end()));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    EXPECT_EQ(
        test::ErrorMessageOf([&] { SaveToSoundFile(buffer, SoundFileTypeOf(name), "/dev/full"); }),
        "Stream write error");
    const std::string missing = (dir_ / "missing" / name).string();
    EXPECT_EQ(
        test::ErrorMessageOf([&] { SaveToSoundFile(buffer, SoundFileTypeOf(name), missing); }),
        "Cannot create file " + missing);
    fs::remove(path);
  }

  // A pipe cannot take a header that is completed at the end.
  const fs::path fifo = dir_ / "pipe.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  try {
    SaveToSoundFile(buffer, SoundFileType::kWav, fifo.string());
    ADD_FAILURE() << "a pipe took the file";
  } catch (const FileError& error) {
    EXPECT_EQ(error.Message(), "Cannot create file " + fifo.string());
    EXPECT_EQ(error.SystemError(), ESPIPE);
  }
  ::close(reader);
}

TEST_F(SoundFile, FlacRefusesWhatItCannotHoldBeforeMakingTheFile) {
  const SignalDefinition tone{SourceOf(Waveform::kSine, 1000, 1000), 44100, GainOf(0)};
  for (const SignalFormat format :
       {SignalFormat{48000, 2, Encoding::kInteger32}, SignalFormat{96000, 1, Encoding::kFloat32}}) {
    const std::string expected = "Cannot write " + DescribeFormat(format) +
                                 " samples as FLAC: FLAC holds 16-bit or 24-bit integers";
    const fs::path path = dir_ / "signal.flac";
    EXPECT_EQ(test::ErrorMessageOf([&] { CheckSoundFileFormat(SoundFileType::kFlac, format); }),
              expected);
    EXPECT_EQ(test::ErrorMessageOf([&] {
                SaveToSoundFile(Samples(format, 10), SoundFileType::kFlac, path.string());
              }),
              expected);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(test::ErrorMessageOf([&] { CheckSoundFileFormat(SoundFileType::kWav, format); }),
              "no error");
    EXPECT_EQ(test::ErrorMessageOf([&] { CheckSoundFileFormat(SoundFileType::kRaw, format); }),
              "no error");
  }
  // A stream is refused the same way, before the file is made.
  const SignalFormat float48{48000, 1, Encoding::kFloat32};
  const fs::path path = dir_ / "tone.flac";
  EXPECT_EQ(test::ErrorMessageOf(
                [&] { StreamToSoundFile(tone, float48, SoundFileType::kFlac, path.string()); }),
            "Cannot write " + DescribeFormat(float48) +
                " samples as FLAC: FLAC holds 16-bit or 24-bit integers");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace sonavel
