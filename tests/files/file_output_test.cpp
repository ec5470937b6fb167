// Saving replaces a file whole or not at all, in both formats, whether or not
// the file system offers unnamed temporary files.

#include "files/file_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "files/pcm_file.h"
#include "files/wav_file.h"
#include "signal/error.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/files/refused_unnamed_files.h"
#include "tests/support/error_message.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_directory.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;

struct Format {
  const char* name;
  void (*save)(const SignalBuffer&, const std::string&);
  std::size_t header;
};
constexpr Format kFormats[] = {{"signal.wav", &SaveToWavFile, kWavHeaderSize},
                               {"signal.pcm", &SaveToFile, 0}};

// With and without unnamed temporary files.
constexpr bool kRefuseUnnamed[] = {false, true};

class FileOutput : public test::InTestDirectory {
 protected:
  void TearDown() override {
    test::RefuseUnnamedFiles(false);
    ::umask(umask_);
    InTestDirectory::TearDown();
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Put(const fs::path& path, const std::string& contents, mode_t mode) {
    { std::ofstream(path, std::ios::binary) << contents; }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  static mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }
  // The names in the test's folder, sorted: a temporary file left behind
  // shows here.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string BytesOf(const SignalBuffer& buffer) {
    return {reinterpret_cast<const char*>(buffer.Data()), buffer.Size()};
  }
  static SignalBuffer Sine(int seconds) {
    SignalBuffer buffer;
    GenerateSignal({SourceOf(Waveform::kSine, 1000, 1000), seconds * 44100, GainOf(0)}, buffer);
    return buffer;
  }

  const mode_t umask_ = ::umask(022);
};

TEST_F(FileOutput, AFailedSaveLeavesWhatWasThereUntouched) {
  const SignalBuffer buffer = Sine(1);  // 88200 bytes, beyond the limit
  const std::string good = "a good file that was already there\n";
  for (const bool refuseUnnamed : kRefuseUnnamed) {
    for (const Format& format : kFormats) {
      for (const bool existing : {false, true}) {
        SCOPED_TRACE(std::string(format.name) +
                     (existing ? " over a good file" : " as a new file") +
                     (refuseUnnamed ? ", named temporary file" : ""));
        test::RefuseUnnamedFiles(refuseUnnamed);
        const fs::path path = dir_ / format.name;
        if (existing) Put(path, good, 0640);
        std::string message;
        {
          test::FileSizeLimit limit(50000);
          message = test::ErrorMessageOf([&] { format.save(buffer, path.string()); });
        }
        EXPECT_EQ(message, "Stream write error");
        if (existing) {
          EXPECT_TRUE(Read(path) == good) << "the good file was changed";
          EXPECT_EQ(ModeOf(path), 0640U);
          EXPECT_EQ(Entries(), std::vector<std::string>{format.name});
        } else {
          EXPECT_EQ(Entries(), std::vector<std::string>{});
        }
        fs::remove(path);
      }
    }
  }
}

TEST_F(FileOutput, AWholeSaveReplacesTheFileAndNothingElseRemains) {
  const SignalBuffer buffer = Sine(1);
  const struct {
    const char* what;
    mode_t existingMode;  // 0: no file there before
    mode_t mask;
    mode_t expectedMode;
  } cases[] = {
      {"a new file takes the umask", 0, 022, 0644},
      {"a new file takes a strict umask", 0, 077, 0600},
      {"an existing file keeps its mode", 0604, 077, 0604},
      {"an executable stays executable", 0750, 022, 0750},
  };
  for (const bool refuseUnnamed : kRefuseUnnamed) {
    for (const Format& format : kFormats) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(format.name) + ": " + c.what +
                     (refuseUnnamed ? ", named temporary file" : ""));
        test::RefuseUnnamedFiles(refuseUnnamed);
        const fs::path path = dir_ / format.name;
        if (c.existingMode != 0) Put(path, std::string(300000, 'x'), c.existingMode);
        ::umask(c.mask);
        format.save(buffer, path.string());
        ::umask(022);
        const std::string bytes = Read(path);
        ASSERT_EQ(bytes.size(), format.header + buffer.Size());
        EXPECT_TRUE(bytes.substr(format.header) == BytesOf(buffer));
        EXPECT_EQ(ModeOf(path), c.expectedMode);
        EXPECT_EQ(Entries(), std::vector<std::string>{format.name});
        fs::remove(path);
      }
    }
  }
}

// The window shows the message alone; the command line adds the file and the
// system's reason, which travel with the error.
TEST_F(FileOutput, FailuresCarryTheFileAndTheSystemsReason) {
  using Failure = FileError::Failure;
  const SignalBuffer buffer = Sine(1);
  const std::string missing = (dir_ / "missing" / "tone.wav").string();
  const std::string tooLarge = (dir_ / "large.pcm").string();
  const struct {
    std::string fileName;
    rlim_t sizeLimit;
    Failure failure;
    int reason;
    std::string message;
  } cases[] = {
      {missing, RLIM_INFINITY, Failure::kCreate, ENOENT, "Cannot create file " + missing},
      {dir_.string(), RLIM_INFINITY, Failure::kCreate, EISDIR,
       "Cannot create file " + dir_.string()},
      {"/dev/full", RLIM_INFINITY, Failure::kWrite, ENOSPC, "Stream write error"},
      {tooLarge, 50000, Failure::kWrite, EFBIG, "Stream write error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    try {
      test::FileSizeLimit limit(c.sizeLimit);
      SaveToFile(buffer, c.fileName);
      ADD_FAILURE() << "saved";
    } catch (const FileError& error) {
      EXPECT_EQ(error.Message(), c.message);
      EXPECT_EQ(error.WhatFailed(), c.failure);
      EXPECT_EQ(error.FileName(), c.fileName);
      EXPECT_EQ(error.SystemError(), c.reason) << std::strerror(error.SystemError());
    }
  }
}

// A link is followed: the file it names is replaced, and the link stays.
TEST_F(FileOutput, ALinkStaysALinkToTheSavedFile) {
  const SignalBuffer buffer = Sine(1);
  for (const bool refuseUnnamed : kRefuseUnnamed) {
    SCOPED_TRACE(refuseUnnamed ? "named temporary file" : "unnamed temporary file");
    test::RefuseUnnamedFiles(refuseUnnamed);
    fs::create_directory(dir_ / "real");
    Put(dir_ / "real" / "tone.pcm", "old", 0644);
    fs::create_symlink("real/tone.pcm", dir_ / "link.pcm");
    SaveToFile(buffer, (dir_ / "link.pcm").string());
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.pcm"));
    EXPECT_EQ(fs::read_symlink(dir_ / "link.pcm"), "real/tone.pcm");
    EXPECT_TRUE(Read(dir_ / "real" / "tone.pcm") == BytesOf(buffer));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.pcm", "real"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
    fs::remove_all(dir_ / "real");
    fs::remove(dir_ / "link.pcm");
  }
}

// What is not a regular file, a pipe here, is written as it is: renaming a
// file over it would be wrong.
TEST_F(FileOutput, AFifoIsWrittenInPlace) {
  const SignalBuffer buffer = Sine(1);
  const fs::path fifo = dir_ / "pipe.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = Read(fifo); });
  const std::string message = test::ErrorMessageOf([&] { SaveToWavFile(buffer, fifo.string()); });
  reader.join();
  EXPECT_EQ(message, "no error");
  EXPECT_EQ(received.size(), kWavHeaderSize + buffer.Size());
  EXPECT_TRUE(received.substr(kWavHeaderSize) == BytesOf(buffer));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Entries(), std::vector<std::string>{"pipe.wav"});
}

}  // namespace
}  // namespace sonavel
