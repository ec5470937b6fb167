#include "files/file_output.h"

#include <cstddef>

#include "os/file_failure.h"
#include "os/whole_file.h"
#include "signal/error.h"

namespace sonavel {

void WriteAll(os::OutputFile& file, const std::string& name, std::initializer_list<Bytes> pieces) {
  for (const Bytes piece : pieces) {
    const std::uint8_t* data = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      int error = 0;
      const std::size_t written = file.WriteSome(data, left, error);
      if (written == 0) throw FileError(FileError::Failure::kWrite, name, error);
      data += written;
      left -= written;
    }
  }
}

void WriteWholeFile(const std::string& fileName, std::initializer_list<Bytes> pieces) {
  WriteNewFile(fileName, [&](os::OutputFile& file) { WriteAll(file, fileName, pieces); });
}

void WriteNewFile(const std::string& fileName, const std::function<void(os::OutputFile&)>& write) {
  try {
    os::SaveWholeFile(fileName, write);
  } catch (const os::FileFailure& failure) {
    throw FileError(failure.step == os::FileFailure::Step::kCreate ? FileError::Failure::kCreate
                                                                   : FileError::Failure::kWrite,
                    fileName, failure.error);
  }
}

}  // namespace sonavel
