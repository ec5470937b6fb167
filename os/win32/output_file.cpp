#include "os/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include "os/win32/wide_text.h"

namespace sonavel::os {

OutputFile OutputFile::StandardOutput() {
  // Bytes as they are: no newline becomes "\r\n".
  static const bool binary = _setmode(_fileno(stdout), _O_BINARY) != -1;
  (void)binary;
  OutputFile file;
  file.handle_ = _fileno(stdout);
  return file;
}

int OutputFile::Open(const std::string& path) {
  Close();
  std::wstring wide;
  if (!ToWide(path, wide)) return EINVAL;
  int fd = -1;
  const errno_t error =
      _wsopen_s(&fd, wide.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (error != 0) return error;
  *this = Adopt(fd);
  return 0;
}

std::size_t OutputFile::WriteSome(const void* data, std::size_t size, int& error) {
  const unsigned count = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
  const int written = _write(handle_, data, count);
  if (written <= 0) {
    error = written < 0 ? errno : 0;
    return 0;
  }
  return static_cast<std::size_t>(written);
}

std::int64_t OutputFile::Seek(std::int64_t offset, int whence) {
  return _lseeki64(handle_, offset, whence);
}

std::int64_t OutputFile::Length() {
  return _filelengthi64(handle_);
}

std::int64_t OutputFile::Read(void* data, std::size_t size) {
  return _read(handle_, data, size > INT_MAX ? INT_MAX : static_cast<unsigned>(size));
}

int OutputFile::Flush() {
  return _commit(handle_) == 0 ? 0 : errno;
}

int OutputFile::Close() {
  const int fd = std::exchange(handle_, -1);
  if (fd < 0 || !std::exchange(owned_, false)) return 0;
  return _close(fd) == 0 ? 0 : errno;
}

}  // namespace sonavel::os
