#include "os/whole_file.h"

#include <windows.h>

#include <cerrno>

#include "os/file_failure.h"
#include "os/temporary_file.h"
#include "os/win32/wide_text.h"

namespace sonavel::os {
namespace {

using Step = FileFailure::Step;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) {
    // "C:name" is in the drive's current folder.
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "." : ".";
  }
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

// What is at the path: nothing, a file on a disk (the file it names, through
// any links, in `target`), or something else (a device, a pipe).
enum class Found { kNothing, kDiskFile, kOther };

Found Examine(const std::wstring& path, std::string& target) {
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Found::kNothing;
    // A folder on the way that is missing cannot hold the file; the rest
    // (access, a bad name) is told as it is.
    throw FileFailure{Step::kCreate, ErrnoOf(error)};
  }
  Found found = GetFileType(handle) == FILE_TYPE_DISK ? Found::kDiskFile : Found::kOther;
  if (found == Found::kDiskFile) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) != 0 &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      found = Found::kOther;  // refused when it is opened for writing
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, final.data(), MAX_PATH, 0);
    if (length >= MAX_PATH) {
      final.resize(length + 1);
      length = GetFinalPathNameByHandleW(handle, final.data(), length + 1, 0);
    }
    final.resize(length < final.size() ? length : 0);
    target = final.empty() ? FromWide(path) : FromWide(final);
  }
  CloseHandle(handle);
  return found;
}

void WriteInPlace(const std::string& fileName, const std::function<void(OutputFile&)>& write) {
  OutputFile file;
  if (const int error = file.Open(fileName); error != 0) throw FileFailure{Step::kCreate, error};
  write(file);
  if (const int error = file.Close(); error != 0) throw FileFailure{Step::kWrite, error};
}

}  // namespace

void SaveWholeFile(const std::string& fileName, const std::function<void(OutputFile&)>& write) {
  std::wstring wide;
  if (!ToWide(fileName, wide)) throw FileFailure{Step::kCreate, EINVAL};
  std::string target = fileName;
  const Found found = Examine(wide, target);
  if (found == Found::kOther) {
    WriteInPlace(fileName, write);
    return;
  }
  if (found == Found::kDiskFile) {
    // A file the user may not write is not replaced behind its back.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
      throw FileFailure{Step::kCreate, EACCES};
  }
  TemporaryFile temporary(FolderOf(target));
  // A failing write throws, and the temporary file goes with `temporary`.
  write(temporary.File());
  int error = temporary.File().Flush();
  if (error == 0) error = temporary.Replace(target);
  if (error != 0) throw FileFailure{Step::kWrite, error};
}

}  // namespace sonavel::os
