// Replacing a file whole, as the system's side of every save: names in any
// script, an old file kept on every failure, and nothing left beside it.

#include "os/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/file_failure.h"
#include "os/output_file.h"

namespace sonavel::os {
namespace {

namespace fs = std::filesystem;

class WholeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sonavel-os-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // The UTF-8 name of a file in the test's folder.
  std::string Name(const std::u8string& leaf) const {
    const std::u8string path = (dir_ / fs::path(leaf)).u8string();
    return std::string(path.begin(), path.end());
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    return names;
  }

  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static void Write(OutputFile& file, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      int error = 0;
      const std::size_t written = file.WriteSome(bytes.data() + at, bytes.size() - at, error);
      ASSERT_GT(written, 0u) << error;
      at += written;
    }
  }

  fs::path dir_;
};

TEST_F(WholeFile, SavesAndReplacesAFileOfAnyNameLeavingNothingBeside) {
  // Latin, Greek and CJK letters, and a character beyond the 16-bit plane.
  const std::u8string leaf = u8"t\u00f6ne \u03c3\u03ae\u03bc\u03b1 \u97f3 \U0001F3B5.raw";
  const std::string name = Name(leaf);
  SaveWholeFile(name, [](OutputFile& file) { Write(file, std::string("first\n\r\n\0end", 12)); });
  EXPECT_EQ(Contents(dir_ / fs::path(leaf)), std::string("first\n\r\n\0end", 12));
  SaveWholeFile(name, [](OutputFile& file) { Write(file, "second"); });
  EXPECT_EQ(Contents(dir_ / fs::path(leaf)), "second");
  const std::u8string expected = fs::path(leaf).u8string();
  EXPECT_EQ(Entries(), std::vector<std::string>{std::string(expected.begin(), expected.end())});
}

TEST_F(WholeFile, AFailingWriteLeavesTheOldFileAsItWas) {
  const std::string name = Name(u8"kept.wav");
  SaveWholeFile(name, [](OutputFile& file) { Write(file, "old"); });
  EXPECT_THROW(SaveWholeFile(name,
                             [](OutputFile& file) {
                               Write(file, "half of the new");
                               throw std::runtime_error("the signal failed");
                             }),
               std::runtime_error);
  EXPECT_EQ(Contents(dir_ / "kept.wav"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"kept.wav"});
}

TEST_F(WholeFile, AMissingFolderCannotTakeTheFile) {
  try {
    SaveWholeFile(Name(u8"missing/file.raw"), [](OutputFile& file) { Write(file, "x"); });
    ADD_FAILURE() << "a file was made in a folder that is not there";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.step, FileFailure::Step::kCreate);
    EXPECT_NE(failure.error, 0);
  }
  EXPECT_TRUE(Entries().empty());
}

#ifdef _WIN32
// A read-only file is not replaced behind the user's back. (On POSIX the
// owner's write bit decides, which root passes; file_output_test covers it.)
TEST_F(WholeFile, AReadOnlyFileIsRefused) {
  const std::string name = Name(u8"read-only.raw");
  SaveWholeFile(name, [](OutputFile& file) { Write(file, "old"); });
  fs::permissions(dir_ / "read-only.raw", fs::perms::owner_write, fs::perm_options::remove);
  try {
    SaveWholeFile(name, [](OutputFile& file) { Write(file, "new"); });
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.step, FileFailure::Step::kCreate);
  }
  fs::permissions(dir_ / "read-only.raw", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(Contents(dir_ / "read-only.raw"), "old");
}
#endif

}  // namespace
}  // namespace sonavel::os
