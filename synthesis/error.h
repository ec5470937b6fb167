#pragma once

#include <stdexcept>
#include <string>

namespace sonavel {

// Every failure the program reports is an Error whose what() is the exact text
// the user sees (the message box may append a full stop, see ui/error_box.h).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kFloatingPointOverflow = "Floating point overflow";
inline constexpr const char* kInvalidFloatingPointOperation = "Invalid floating point operation";
inline constexpr const char* kOutOfMemoryExpandingStream =
    "Out of memory while expanding memory stream";
inline constexpr const char* kStreamWriteError = "Stream write error";

// "Cannot create file <name>".
std::string CannotCreateFileMessage(const std::string& fileName);

}  // namespace sonavel
