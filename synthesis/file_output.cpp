#include "synthesis/file_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "synthesis/error.h"

namespace sonavel {
namespace {

bool TryWriteAll(int fd, std::initializer_list<Bytes> pieces) {
  for (const Bytes piece : pieces) {
    const std::uint8_t* data = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      const ssize_t written = ::write(fd, data, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  return true;
}

}  // namespace

void WriteAll(int fd, std::initializer_list<Bytes> pieces) {
  if (!TryWriteAll(fd, pieces)) throw Error(kStreamWriteError);
}

void WriteWholeFile(const std::string& fileName, std::initializer_list<Bytes> pieces) {
  WriteNewFile(fileName, [pieces](int fd) { WriteAll(fd, pieces); });
}

void WriteNewFile(const std::string& fileName, const std::function<void(int fd)>& write) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(CannotCreateFileMessage(fileName));
  try {
    write(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // The descriptor is gone after close whatever it reports; EINTR there is no
  // lost data on Linux.
  if (::close(fd) != 0 && errno != EINTR) throw Error(kStreamWriteError);
}

}  // namespace sonavel
