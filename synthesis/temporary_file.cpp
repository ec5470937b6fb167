#include "synthesis/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

#include "synthesis/error.h"

namespace sonavel {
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

}  // namespace

TemporaryFile::TemporaryFile(const std::string& folder, const std::string& fileName)
    : folder_(folder) {
  if (::access(kOwnDescriptors, X_OK) == 0) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    if (!MeansNoUnnamedFiles(errno)) throw FileError(FileError::Failure::kCreate, fileName, errno);
  }
  for (int attempt = 1;; ++attempt) {
    const std::string name = FreshName();
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      name_ = name;
      return;
    }
    if (errno != EEXIST || attempt == kNameAttempts)
      throw FileError(FileError::Failure::kCreate, fileName, errno);
  }
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!name_.empty()) ::unlink(name_.c_str());
}

int TemporaryFile::Replace(const std::string& target) {
  if (name_.empty()) {
    const std::string self = std::string(kOwnDescriptors) + "/" + std::to_string(fd_);
    for (int attempt = 1;; ++attempt) {
      const std::string name = FreshName();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = name;
        break;
      }
      if (errno != EEXIST || attempt == kNameAttempts) return errno;
    }
  }
  // The descriptor is gone after close whatever it reports; EINTR there is no
  // lost data on Linux.
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return errno;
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

}  // namespace sonavel
