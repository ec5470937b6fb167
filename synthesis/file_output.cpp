#include "synthesis/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "synthesis/error.h"
#include "synthesis/temporary_file.h"

namespace sonavel {
namespace {

using Failure = FileError::Failure;

// True when every byte went; otherwise `error` is the system's reason, or 0
// when the descriptor took nothing without giving one.
bool TryWriteAll(int fd, std::initializer_list<Bytes> pieces, int& error) {
  for (const Bytes piece : pieces) {
    const std::uint8_t* data = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      const ssize_t written = ::write(fd, data, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error = written < 0 ? errno : 0;
        return false;
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names, through any links.
std::string ResolvedPath(const std::string& fileName) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(fileName.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) throw FileError(Failure::kCreate, fileName, errno);
  return resolved.get();
}

// The rename is only durable once the folder's entry is on the disk too. A
// folder that cannot be flushed loses nothing that the program could mend.
void FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A replaced file keeps its mode, and its owner where the process may give
// the file away: only a privileged one may, and the others keeping their own
// ownership is no failure. The owner goes first, as changing it clears the
// set-user-ID bits that the mode then restores.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
  ::fchmod(fd, old.st_mode & 07777);
}

void WriteInPlace(const std::string& fileName, const std::function<void(int fd)>& write) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw FileError(Failure::kCreate, fileName, errno);
  try {
    write(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // The descriptor is gone after close whatever it reports; EINTR there is no
  // lost data on Linux.
  if (::close(fd) != 0 && errno != EINTR) throw FileError(Failure::kWrite, fileName, errno);
}

}  // namespace

void WriteAll(int fd, const std::string& name, std::initializer_list<Bytes> pieces) {
  int error = 0;
  if (!TryWriteAll(fd, pieces, error)) throw FileError(Failure::kWrite, name, error);
}

void WriteWholeFile(const std::string& fileName, std::initializer_list<Bytes> pieces) {
  WriteNewFile(fileName, [&](int fd) { WriteAll(fd, fileName, pieces); });
}

void WriteNewFile(const std::string& fileName, const std::function<void(int fd)>& write) {
  struct stat existing {};
  const bool exists = ::stat(fileName.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) throw FileError(Failure::kCreate, fileName, errno);
  struct stat link {};
  const bool danglingLink = !exists && ::lstat(fileName.c_str(), &link) == 0;
  if ((exists && !S_ISREG(existing.st_mode)) || danglingLink) {
    WriteInPlace(fileName, write);
    return;
  }

  std::string target = fileName;
  if (exists) {
    // A file the user may not write is not replaced behind its back.
    if (::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) != 0)
      throw FileError(Failure::kCreate, fileName, errno);
    target = ResolvedPath(fileName);
  }
  const std::string folder = FolderOf(target);
  TemporaryFile file(folder, fileName);
  if (exists) KeepOwnerAndMode(file.Fd(), existing);
  // A failing write throws, and the temporary file goes with `file`.
  write(file.Fd());
  int error = 0;
  // A file system that cannot flush a file says EINVAL; it has lost nothing.
  if (::fsync(file.Fd()) != 0 && errno != EINVAL) error = errno;
  if (error == 0) error = file.Replace(target);
  if (error != 0) throw FileError(Failure::kWrite, fileName, error);
  FlushFolder(folder);
}

}  // namespace sonavel
