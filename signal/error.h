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

// A file that could not be created or written. Message() is the text the
// window shows ("Cannot create file <name>" or "Stream write error"); the file
// and the system's own reason (an errno value, 0 when the system gave none)
// travel beside it, for reports that have room for them.
class FileError : public Error {
 public:
  enum class Failure { kCreate, kWrite };

  FileError(Failure failure, const std::string& fileName, int systemError);

  Failure WhatFailed() const noexcept { return failure_; }
  const std::string& FileName() const noexcept { return fileName_; }
  int SystemError() const noexcept { return systemError_; }

 private:
  Failure failure_;
  std::string fileName_;
  int systemError_;
};

}  // namespace sonavel
