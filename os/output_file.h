#pragma once

// A file the program writes to: a file it opened, or standard output. Bytes go
// as they are (standard output is binary on every system), and every call
// says whether it worked, with the system's reason as an errno value.

#include <cstddef>
#include <cstdint>
#include <string>

namespace sonavel::os {

class OutputFile {
 public:
  // Standard output, not owned: it is never closed here.
  static OutputFile StandardOutput();

  // Opens `path` (UTF-8) for writing, creating it with the permissions a new
  // file gets, or emptying it. Returns 0, or the errno of the failure.
  int Open(const std::string& path);

  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes a file that was opened and not closed, dropping the result.
  ~OutputFile();

  bool IsOpen() const noexcept { return handle_ >= 0; }

  // Writes some of the bytes, retrying interrupted calls: returns how many
  // (at least one), or 0 with `error` the system's reason (0 when the file
  // took nothing without one).
  std::size_t WriteSome(const void* data, std::size_t size, int& error);
  // For containers that complete their header at the end: the position as
  // lseek moves it (whence SEEK_SET, SEEK_CUR or SEEK_END), the length, and
  // reading back. Each returns -1 with errno set on failure.
  std::int64_t Seek(std::int64_t offset, int whence);
  std::int64_t Length();
  std::int64_t Read(void* data, std::size_t size);
  // Puts what was written on the disk. Returns 0 (also where the file system
  // cannot flush, having lost nothing), or the errno.
  int Flush();
  // Closes the file now. Returns 0, or the errno of a failure that may have
  // lost data.
  int Close();

  // The system's descriptor, for the file's own system calls.
  int Descriptor() const noexcept { return handle_; }
  // Takes over an open descriptor, which it then closes.
  static OutputFile Adopt(int descriptor);

 private:
  int handle_ = -1;
  bool owned_ = false;
};

}  // namespace sonavel::os
