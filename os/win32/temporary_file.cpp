#include "os/temporary_file.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>  // rand_s, with _CRT_RAND_S from the build
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "os/file_failure.h"
#include "os/win32/wide_text.h"

namespace sonavel::os {
namespace {

// Fresh names are random; a clash is retried this often before giving up.
constexpr int kNameAttempts = 100;

[[noreturn]] void CannotCreate(int error) {
  throw FileFailure{FileFailure::Step::kCreate, error};
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& folder) : folder_(folder) {
  // Windows has no unnamed files: a fresh hidden name it is.
  for (int attempt = 1;; ++attempt) {
    const std::string name = FreshName();
    std::wstring wide;
    if (!ToWide(name, wide)) CannotCreate(EINVAL);
    int fd = -1;
    const errno_t error =
        _wsopen_s(&fd, wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error == 0) {
      file_ = OutputFile::Adopt(fd);
      name_ = name;
      return;
    }
    if (error != EEXIST || attempt == kNameAttempts) CannotCreate(error);
  }
}

TemporaryFile::~TemporaryFile() {
  file_.Close();
  std::wstring wide;
  if (!name_.empty() && ToWide(name_, wide)) DeleteFileW(wide.c_str());
}

int TemporaryFile::Replace(const std::string& target) {
  if (const int error = file_.Close(); error != 0) return error;
  std::wstring from;
  std::wstring to;
  if (!ToWide(name_, from) || !ToWide(target, to)) return EINVAL;
  // An existing file is replaced keeping its attributes and security, as a
  // save should; a new one is moved into place.
  const DWORD attributes = GetFileAttributesW(to.c_str());
  const bool replaced = attributes != INVALID_FILE_ATTRIBUTES &&
                        ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
  if (!replaced && MoveFileExW(from.c_str(), to.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
    return ErrnoOf(GetLastError());
  name_.clear();
  return 0;
}

std::string TemporaryFile::FreshName() const {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = folder_ + "\\.sonavel-";
  for (int i = 0; i < 8; ++i) {
    unsigned int random = 0;
    if (rand_s(&random) != 0)
      random = static_cast<unsigned>(GetTickCount64() >> i) ^ GetCurrentProcessId();
    name += kLetters[random % (sizeof kLetters - 1)];
  }
  return name + ".tmp";
}

}  // namespace sonavel::os
