#include "os/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "os/file_failure.h"
#include "os/temporary_file.h"

namespace sonavel::os {
namespace {

using Step = FileFailure::Step;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names, through any links.
std::string ResolvedPath(const std::string& fileName) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(fileName.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) throw FileFailure{Step::kCreate, errno};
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

void WriteInPlace(const std::string& fileName, const std::function<void(OutputFile&)>& write) {
  OutputFile file;
  if (const int error = file.Open(fileName); error != 0) throw FileFailure{Step::kCreate, error};
  write(file);
  if (const int error = file.Close(); error != 0) throw FileFailure{Step::kWrite, error};
}

}  // namespace

void SaveWholeFile(const std::string& fileName, const std::function<void(OutputFile&)>& write) {
  struct stat existing {};
  const bool exists = ::stat(fileName.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) throw FileFailure{Step::kCreate, errno};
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
      throw FileFailure{Step::kCreate, errno};
    target = ResolvedPath(fileName);
  }
  const std::string folder = FolderOf(target);
  TemporaryFile temporary(folder);
  if (exists) KeepOwnerAndMode(temporary.File().Descriptor(), existing);
  // A failing write throws, and the temporary file goes with `temporary`.
  write(temporary.File());
  int error = temporary.File().Flush();
  if (error == 0) error = temporary.Replace(target);
  if (error != 0) throw FileFailure{Step::kWrite, error};
  FlushFolder(folder);
}

}  // namespace sonavel::os
