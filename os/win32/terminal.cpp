#include "os/terminal.h"

#include <windows.h>

namespace sonavel::os {

bool StandardErrorIsTerminal() {
  // A console that cannot take the terminal's control sequences would show
  // the progress line as garbage: it counts as none.
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == INVALID_HANDLE_VALUE || error == nullptr || GetConsoleMode(error, &mode) == 0)
    return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void WriteToStandardError(const char* data, std::size_t size) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (size > 0) {
    DWORD written = 0;
    const DWORD count = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
    if (WriteFile(error, data, count, &written, nullptr) == 0 || written == 0) return;
    data += written;
    size -= written;
  }
}

}  // namespace sonavel::os
