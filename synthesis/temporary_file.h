#pragma once

// A file written beside the one it is to replace, so that a save either
// replaces the old file whole or leaves it as it was.

#include <string>

namespace sonavel {

class TemporaryFile {
 public:
  // Creates the file in `folder` with the permissions a new file gets from the
  // umask: unnamed where the file system allows it (nothing is left behind
  // even if the process dies), otherwise under a fresh hidden name. Throws
  // FileError("Cannot create file <fileName>") with the system's reason.
  TemporaryFile(const std::string& folder, const std::string& fileName);
  // Closes the file and removes it unless it has taken its target's place.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The descriptor to write to.
  int Fd() const noexcept { return fd_; }

  // Closes the written file and renames it over `target`, a path in the same
  // folder, in one step. Returns 0, or the errno of the failure, after which
  // the file is still removed on destruction and the target is untouched.
  int Replace(const std::string& target);

 private:
  std::string FreshName() const;

  std::string folder_;
  int fd_ = -1;
  std::string name_;  // empty while the file has no name
};

}  // namespace sonavel
