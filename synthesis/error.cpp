#include "synthesis/error.h"

namespace sonavel {

std::string CannotCreateFileMessage(const std::string& fileName) {
  return "Cannot create file " + fileName;
}

}  // namespace sonavel
