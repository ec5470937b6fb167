#include "files/pcm_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "signal/error.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/files/failing_close.h"
#include "tests/support/error_message.h"
#include "tests/support/test_directory.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;

class PcmFile : public test::InTestDirectory {
 protected:
  static std::vector<std::uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static SignalBuffer ConstantSine(int hertz) {
    SignalBuffer buffer;
    GenerateSignal({SourceOf(Waveform::kSine, hertz, hertz), 44100, GainOf(0)}, buffer);
    return buffer;
  }
  static std::string MessageOf(const SignalBuffer& buffer, const std::string& name) {
    return test::ErrorMessageOf([&] { SaveToFile(buffer, name); });
  }
};

TEST_F(PcmFile, IsTheBufferByteForByte) {
  const SignalBuffer buffer = ConstantSine(1000);
  const fs::path path = dir_ / "signal.pcm";
  SaveToFile(buffer, path.string());
  const std::vector<std::uint8_t> bytes = Read(path);
  ASSERT_EQ(bytes.size(), 88200U);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(buffer.Data(), buffer.Data() + buffer.Size()));
  const std::vector<std::uint8_t> start(bytes.begin(), bytes.begin() + 4);
  EXPECT_EQ(start, (std::vector<std::uint8_t>{0x2D, 0x12, 0xFB, 0x23}));
}

TEST_F(PcmFile, ReplacesAnExistingFileWithoutAsking) {
  const fs::path path = dir_ / "signal.pcm";
  { std::ofstream(path) << std::string(100000, 'x'); }
  SaveToFile(ConstantSine(440), path.string());
  SaveToFile(ConstantSine(1000), path.string());
  const std::vector<std::uint8_t> bytes = Read(path);
  ASSERT_EQ(bytes.size(), 88200U);
  EXPECT_EQ(bytes[0], 0x2D);
}

TEST_F(PcmFile, AnEmptyBufferMakesAnEmptyFile) {
  const fs::path path = dir_ / "empty.pcm";
  SaveToFile(SignalBuffer(), path.string());
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0U);
}

TEST_F(PcmFile, TheNameIsTakenLiterally) {
  const fs::path path = dir_ / "a;b $(touch x) `y` *.pcm";
  SaveToFile(ConstantSine(1000), path.string());
  EXPECT_EQ(fs::file_size(path), 88200U);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(PcmFile, AFileThatCannotBeCreatedIsNamedInTheError) {
  const std::string name = (dir_ / "missing" / "signal.pcm").string();
  EXPECT_EQ(MessageOf(ConstantSine(1000), name), "Cannot create file " + name);
  EXPECT_EQ(MessageOf(ConstantSine(1000), dir_.string()), "Cannot create file " + dir_.string());
}

TEST_F(PcmFile, AFullDeviceIsAStreamWriteError) {
  ASSERT_TRUE(fs::exists("/dev/full"));
  EXPECT_EQ(MessageOf(ConstantSine(1000), "/dev/full"), "Stream write error");
  EXPECT_EQ(MessageOf(SignalBuffer(), "/dev/full"), "no error");  // nothing to write
}

TEST_F(PcmFile, AFailingCloseIsAStreamWriteError) {
  // A file system may refuse the data only when the file is closed.
  const SignalBuffer buffer = ConstantSine(1000);
  const fs::path path = dir_ / "signal.pcm";
  { std::ofstream(path) << "good"; }
  test::FailNextClose(EIO);
  EXPECT_EQ(MessageOf(buffer, path.string()), "Stream write error");
  EXPECT_EQ(Read(path), (std::vector<std::uint8_t>{'g', 'o', 'o', 'd'}));  // what was there stays
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // An interrupted close has still closed the file and lost nothing.
  test::FailNextClose(EINTR);
  EXPECT_EQ(MessageOf(buffer, path.string()), "no error");
  EXPECT_EQ(Read(path), std::vector<std::uint8_t>(buffer.Data(), buffer.Data() + buffer.Size()));
}

}  // namespace
}  // namespace sonavel
