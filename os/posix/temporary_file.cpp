#include "os/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "os/file_failure.h"

namespace sonavel::os {
namespace {

// Fresh names are random; a clash is retried this often before giving up.
constexpr int kNameAttempts = 100;

// Linking an unnamed file goes through its entry in /proc.
constexpr const char* kOwnDescriptors = "/proc/self/fd";

bool MeansNoUnnamedFiles(int error) {
  // Older kernels see a directory opened for writing; some file systems say
  // they do not support it.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

[[noreturn]] void CannotCreate(int error) {
  throw FileFailure{FileFailure::Step::kCreate, error};
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& folder) : folder_(folder) {
  if (::access(kOwnDescriptors, X_OK) == 0) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file_ = OutputFile::Adopt(fd);
      return;
    }
    if (!MeansNoUnnamedFiles(errno)) CannotCreate(errno);
  }
  for (int attempt = 1;; ++attempt) {
    const std::string name = FreshName();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file_ = OutputFile::Adopt(fd);
      name_ = name;
      return;
    }
    if (errno != EEXIST || attempt == kNameAttempts) CannotCreate(errno);
  }
}

TemporaryFile::~TemporaryFile() {
  file_.Close();
  if (!name_.empty()) ::unlink(name_.c_str());
}

int TemporaryFile::Replace(const std::string& target) {
  if (name_.empty()) {
    const std::string self =
        std::string(kOwnDescriptors) + "/" + std::to_string(file_.Descriptor());
    for (int attempt = 1;; ++attempt) {
      const std::string name = FreshName();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = name;
        break;
      }
      if (errno != EEXIST || attempt == kNameAttempts) return errno;
    }
  }
  if (const int error = file_.Close(); error != 0) return error;
  if (::rename(name_.c_str(), target.c_str()) != 0) return errno;
  name_.clear();
  return 0;
}

std::string TemporaryFile::FreshName() const {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[8];
  if (::getentropy(random, sizeof random) != 0) {
    // Unlikely; the clock and the process still make clashes rare, and a
    // clash is only retried.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (std::size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>((now >> (8 * i)) ^ (::getpid() >> i));
  }
  std::string name = folder_ + "/.sonavel-";
  for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name + ".tmp";
}

}  // namespace sonavel::os
