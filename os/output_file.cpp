#include "os/output_file.h"

#include <utility>

// What an output file is on every system; opening, writing and closing are
// the system's own (posix/, win32/).

namespace sonavel::os {

OutputFile OutputFile::Adopt(int descriptor) {
  OutputFile file;
  file.handle_ = descriptor;
  file.owned_ = true;
  return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), owned_(std::exchange(other.owned_, false)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

OutputFile::~OutputFile() {
  Close();
}

}  // namespace sonavel::os
