#include "tests/support/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace sonavel::test {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Command::Command(const std::vector<std::string>& arguments, int stderrFd) {
  int outFds[2];
  int errFds[2] = {-1, -1};
  if (pipe2(outFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (stderrFd < 0 && pipe2(errFds, O_CLOEXEC) != 0) {
    close(outFds[0]);
    close(outFds[1]);
    throw std::runtime_error("pipe");
  }
  out_ = outFds[0];
  err_ = errFds[0];
  try {
    Spawn(arguments, outFds[1], stderrFd >= 0 ? stderrFd : errFds[1], -1);
  } catch (...) {
    close(outFds[1]);
    if (errFds[1] >= 0) close(errFds[1]);
    close(out_);
    if (err_ >= 0) close(err_);
    throw;
  }
  close(outFds[1]);
  if (errFds[1] >= 0) close(errFds[1]);
}

Command::Command(const std::vector<std::string>& arguments, InBackground background) {
  Spawn(arguments, -1, -1, background.keepFd);
}

void Command::Spawn(const std::vector<std::string>& arguments, int stdoutFd, int stderrFd,
                    int keepFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  // Clears close-on-exec on the same number in the child.
  if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + arguments.at(0));
  }
}

Command::~Command() {
  Kill();
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

int Command::Reap() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = status;
  return status;
}

void Command::Kill() {
  if (status_ || pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Reap();
}

std::optional<int> Command::WaitFor(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!status_ && pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

CommandOutput Command::Finish(std::chrono::milliseconds timeout) {
  CommandOutput result;
  const Clock::time_point deadline = Clock::now() + timeout;
  char chunk[65536];
  while (out_ >= 0 || err_ >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      if (!status_) kill(pid_, SIGKILL);
      break;
    }
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};  // -1 is skipped
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      int& fd = i == 0 ? out_ : err_;
      if (got <= 0) {
        close(fd);
        fd = -1;
        continue;
      }
      (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(got));
    }
  }
  const int status = status_ ? *status_ : Reap();
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

CommandOutput RunCommand(const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout) {
  return Command(arguments).Finish(timeout);
}

}  // namespace sonavel::test
