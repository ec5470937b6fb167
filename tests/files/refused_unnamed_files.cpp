#include "tests/files/refused_unnamed_files.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

extern "C" int __real_open(const char* path, int flags, ...);

namespace {

std::atomic<bool> refuseUnnamed{false};

}  // namespace

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && refuseUnnamed.load()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return __real_open(path, flags, mode);
}

namespace sonavel::test {

void RefuseUnnamedFiles(bool refuse) {
  refuseUnnamed = refuse;
}

}  // namespace sonavel::test
