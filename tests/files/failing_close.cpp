#include "tests/files/failing_close.h"

#include <atomic>
#include <cerrno>

extern "C" int __real_close(int fd);

namespace {

std::atomic<int> failNextCloseWith{0};

}  // namespace

extern "C" int __wrap_close(int fd) {
  const int result = __real_close(fd);
  const int error = failNextCloseWith.exchange(0);
  if (error == 0) return result;
  errno = error;
  return -1;
}

namespace sonavel::test {

void FailNextClose(int error) {
  failNextCloseWith = error;
}

}  // namespace sonavel::test
