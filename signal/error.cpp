#include "signal/error.h"

namespace sonavel {

std::string CannotCreateFileMessage(const std::string& fileName) {
  return "Cannot create file " + fileName;
}

FileError::FileError(Failure failure, const std::string& fileName, int systemError)
    : Error(failure == Failure::kCreate ? CannotCreateFileMessage(fileName)
                                        : std::string(kStreamWriteError)),
      failure_(failure),
      fileName_(fileName),
      systemError_(systemError) {}

}  // namespace sonavel
