#include "os/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace sonavel::os {

OutputFile OutputFile::StandardOutput() {
  OutputFile file;
  file.handle_ = STDOUT_FILENO;
  return file;
}

int OutputFile::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  *this = Adopt(fd);
  return 0;
}

std::size_t OutputFile::WriteSome(const void* data, std::size_t size, int& error) {
  for (;;) {
    const ssize_t written = ::write(handle_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : 0;
      return 0;
    }
    return static_cast<std::size_t>(written);
  }
}

std::int64_t OutputFile::Seek(std::int64_t offset, int whence) {
  return ::lseek(handle_, offset, whence);
}

std::int64_t OutputFile::Length() {
  struct stat status {};
  return ::fstat(handle_, &status) == 0 ? status.st_size : -1;
}

std::int64_t OutputFile::Read(void* data, std::size_t size) {
  return ::read(handle_, data, size);
}

int OutputFile::Flush() {
  // A file system that cannot flush a file says EINVAL; it has lost nothing.
  if (::fsync(handle_) != 0 && errno != EINVAL) return errno;
  return 0;
}

int OutputFile::Close() {
  const int fd = std::exchange(handle_, -1);
  if (fd < 0 || !std::exchange(owned_, false)) return 0;
  // The descriptor is gone after close whatever it reports; EINTR there is no
  // lost data on Linux.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace sonavel::os
