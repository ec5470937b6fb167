#pragma once

// Programs the end-to-end tests keep running in the background, their output
// not captured (an unread pipe could hold them up). Arguments are passed as
// they are, never through a shell; the environment is this process's.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sonavel::test {

class ChildProcess {
 public:
  // Starts the command; throws std::runtime_error when it cannot start.
  // `extraFd`, if not -1, stays open in the child under the same number.
  explicit ChildProcess(const std::vector<std::string>& arguments, int extraFd = -1);
  // Kills the process if it still runs, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The wait status once the process ended within `timeout`.
  std::optional<int> WaitFor(std::chrono::milliseconds timeout);
  bool Running();
  void Kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace sonavel::test
