#include "synthesis/pcm_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "synthesis/error.h"

namespace sonavel {

void SaveToFile(const SignalBuffer& buffer, const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(CannotCreateFileMessage(fileName));

  // One logical write of the whole buffer; the kernel may take a large one in
  // several pieces, and a piece it refuses is a write error.
  const std::uint8_t* data = buffer.Data();
  std::size_t left = buffer.Size();
  bool failed = false;
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed = true;
      break;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::close(fd) != 0 && errno != EINTR) failed = true;
  if (failed) throw Error(kStreamWriteError);
}

}  // namespace sonavel
