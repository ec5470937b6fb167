#pragma once

// A file written beside the one it is to replace, so that a save either
// replaces the old file whole or leaves it as it was.

#include <string>

#include "os/output_file.h"

namespace sonavel::os {

class TemporaryFile {
 public:
  // Creates the file in `folder` (UTF-8) with the permissions a new file
  // gets: unnamed where the file system allows it (nothing is left behind
  // even if the process dies), otherwise under a fresh hidden name. Throws
  // FileFailure (kCreate) with the system's reason.
  explicit TemporaryFile(const std::string& folder);
  // Closes the file and removes it unless it has taken its target's place.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The file to write to.
  OutputFile& File() noexcept { return file_; }

  // Closes the written file and renames it over `target`, a path in the same
  // folder, in one step. Returns 0, or the errno of the failure, after which
  // the file is still removed on destruction and the target is untouched.
  int Replace(const std::string& target);

 private:
  std::string FreshName() const;

  std::string folder_;
  OutputFile file_;
  std::string name_;  // empty while the file has no name
};

}  // namespace sonavel::os
