#pragma once

#include <stdexcept>
#include <string>

namespace sonavel {

// Every failure the program reports is an Error whose Message() is the exact
// text the user sees (the message box may append a full stop, see
// ui/error_box.h). A message may hold a NUL taken from a field, so it is
// carried as a sized string; what() stops at the first NUL.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message), message_(message) {}
  explicit Error(const char* message) : Error(std::string(message)) {}

  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

inline constexpr const char* kFloatingPointOverflow = "Floating point overflow";
inline constexpr const char* kInvalidFloatingPointOperation = "Invalid floating point operation";
inline constexpr const char* kOutOfMemoryExpandingStream =
    "Out of memory while expanding memory stream";
inline constexpr const char* kStreamWriteError = "Stream write error";

// "Cannot create file <name>".
std::string CannotCreateFileMessage(const std::string& fileName);

}  // namespace sonavel
