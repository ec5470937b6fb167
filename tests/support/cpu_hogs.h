#pragma once

// A busy machine for tests that must hold up under load: child processes that
// spin on the CPU until the CpuHogs is destroyed (killed and reaped then), or
// at the latest after `limit`, should the test process die first.

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace sonavel::test {

class CpuHogs {
 public:
  explicit CpuHogs(int count, std::chrono::seconds limit = std::chrono::seconds(300));
  ~CpuHogs();
  CpuHogs(const CpuHogs&) = delete;
  CpuHogs& operator=(const CpuHogs&) = delete;

 private:
  std::vector<pid_t> pids_;
};

}  // namespace sonavel::test
