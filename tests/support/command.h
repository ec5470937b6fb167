#pragma once

// The one way tests start other programs. Arguments are passed as they are,
// never through a shell; the environment is this process's; standard input
// is /dev/null. A command either has its standard output and standard error
// captured separately (Finish collects them), or keeps this process's own,
// for a program left running in the background (an unread pipe could hold
// it up).

#include <sys/types.h>

#include <chrono>
#include <optional>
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
  // For a program run in the background: its output is not captured;
  // `keepFd`, if not -1, stays open in it under the same number (for a
  // program that says on it when it is ready).
  struct InBackground {
    int keepFd = -1;
  };

  // Starts the command; throws std::runtime_error when it cannot start.
  // `stderrFd`, if not -1, is the command's standard error (a terminal, say)
  // in place of a pipe; CommandOutput::err then stays empty.
  explicit Command(const std::vector<std::string>& arguments, int stderrFd = -1);
  Command(const std::vector<std::string>& arguments, InBackground background);
  // Kills the command if it still runs, and reaps it.
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  pid_t Pid() const { return pid_; }

  // Collects the output until the command ends, killing it after `timeout`.
  CommandOutput Finish(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // The wait status once the command ended within `timeout`; nothing while
  // it still runs.
  std::optional<int> WaitFor(std::chrono::milliseconds timeout);
  bool Running() { return !WaitFor(std::chrono::milliseconds(0)); }
  // Kills the command if it still runs, and reaps it.
  void Kill();

 private:
  void Spawn(const std::vector<std::string>& arguments, int stdoutFd, int stderrFd, int keepFd);
  int Reap();

  pid_t pid_ = -1;
  std::optional<int> status_;
  int out_ = -1;
  int err_ = -1;
};

// Runs the command to its end.
CommandOutput RunCommand(const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace sonavel::test
