// The WAV channel mask, read back by libsndfile: a file on a map that a
// plain header cannot state is WAVE_FORMAT_EXTENSIBLE with the map's mask,
// its samples exactly the buffer's; mono and stereo keep the header they
// always had.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/sound_file.h"
#include "signal/gain.h"
#include "tests/support/test_directory.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ReadBack {
  int channels = 0;
  int format = 0;
  std::vector<int> map;             // the library's positions, empty when the file states none
  std::vector<std::uint8_t> bytes;  // the samples, as the file holds them
};

ReadBack ReadWithLibrary(const fs::path& path, const SignalFormat& format) {
  ReadBack got;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    ADD_FAILURE() << sf_strerror(nullptr);
    return got;
  }
  got.channels = info.channels;
  got.format = info.format;
  std::vector<int> map(static_cast<std::size_t>(info.channels));
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                 static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
    got.map = map;
  got.bytes.resize(static_cast<std::size_t>(info.frames) * format.BytesPerFrame());
  sf_read_raw(file, got.bytes.data(), static_cast<sf_count_t>(got.bytes.size()));
  sf_close(file);
  return got;
}

using ChannelMask = test::InTestDirectory;

TEST_F(ChannelMask, AFileCarriesTheMaskOfItsMap) {
  const struct {
    const char* map;
    SampleEncoding encoding;
    std::vector<int> positions;
  } cases[] = {
      {"5.1",
       SampleEncoding::kInteger16,
       {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
        SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT}},
      {"7.1",
       SampleEncoding::kInteger24,
       {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
        SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
        SF_CHANNEL_MAP_SIDE_RIGHT}},
      {"FL,FR,LFE",
       SampleEncoding::kFloat32,
       {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_LFE}},
      {"FC", SampleEncoding::kInteger16, {SF_CHANNEL_MAP_CENTER}},
      {"BC,TC,TBR",
       SampleEncoding::kInteger32,
       {SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_TOP_CENTER, SF_CHANNEL_MAP_TOP_REAR_RIGHT}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    const ChannelMap map = ReadChannelMap(c.map);
    const SignalFormat format{48000, map.Count(), c.encoding, FormatMaskOf(map)};
    SignalDefinition signal{ToneSource{997, 997}, 4801, GainOf(-1)};
    signal.Channels = map;
    signal.Walk = true;
    SignalBuffer buffer(format);
    GenerateSignal(signal, buffer);
    const fs::path whole = dir_ / "whole.wav";
    const fs::path streamed = dir_ / "streamed.wav";
    SaveToSoundFile(buffer, SoundFileType::kWav, whole.string());
    StreamToSoundFile(signal, format, SoundFileType::kWav, streamed.string());
    EXPECT_EQ(Read(whole), Read(streamed));
    const std::vector<std::uint8_t> file = Read(whole);
    ASSERT_GT(file.size(), 44u);
    // WAVE_FORMAT_EXTENSIBLE, and its dwChannelMask as the map gives it.
    EXPECT_EQ(file[20] | file[21] << 8, 0xFFFE);
    std::uint32_t mask = 0;
    std::memcpy(&mask, &file[40], 4);
    EXPECT_EQ(mask, map.Mask());
    const ReadBack got = ReadWithLibrary(whole, format);
    EXPECT_EQ(got.channels, map.Count());
    EXPECT_EQ(got.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAVEX);
    EXPECT_EQ(got.map, c.positions);
    EXPECT_TRUE(got.bytes ==
                std::vector<std::uint8_t>(buffer.Data(), buffer.Data() + buffer.Size()));
  }
}

// Mono and stereo at 16 bits keep the 44-byte header; at 24 bits the
// extensible one as before, with the library's own mask for them.
TEST_F(ChannelMask, MonoAndStereoKeepTheirHeader) {
  for (const ChannelMap map : {ChannelMap::Mono(), ChannelMap::Left(), ChannelMap::Both()}) {
    SignalDefinition signal{ToneSource{1000, 1000}, 1000, GainOf(-6)};
    signal.Channels = map;
    const fs::path path = dir_ / "plain.wav";
    StreamToSoundFile(signal, SignalFormat{44100, map.Count(), SampleEncoding::kInteger16},
                      SoundFileType::kWav, path.string());
    EXPECT_EQ(fs::file_size(path), 44u + 2u * 1000u * static_cast<unsigned>(map.Count()));
    const ReadBack got =
        ReadWithLibrary(path, SignalFormat{44100, map.Count(), SampleEncoding::kInteger16});
    EXPECT_EQ(got.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(got.channels, map.Count());
  }
}

}  // namespace
}  // namespace sonavel
