#pragma once

// A command a test runs with its standard output and standard error captured
// separately. Arguments are passed as they are, never through a shell; the
// environment is this process's; standard input is /dev/null.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace sonavel::test {

struct CommandOutput {
  int exitCode = -1;  // -1: did not exit normally
  int signal = 0;     // the signal that ended it, if one did
  std::string out;
  std::string err;
};

class Command {
 public:
  // Starts the command; throws std::runtime_error when it cannot start.
  // `stderrFd`, if not -1, is the command's standard error (a terminal, say)
  // in place of a pipe; CommandOutput::err then stays empty.
  explicit Command(const std::vector<std::string>& arguments, int stderrFd = -1);
  // Kills the command if it still runs, and reaps it.
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  pid_t Pid() const { return pid_; }

  // Collects the output until the command ends, killing it after `timeout`.
  CommandOutput Finish(std::chrono::milliseconds timeout = std::chrono::seconds(60));

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// Runs the command to its end.
CommandOutput RunCommand(const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace sonavel::test
