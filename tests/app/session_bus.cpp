/*
 * Runs a private dbus-daemon as a background child and learns its address through a pipe whose
 * write end is handed to that child. The constructor returns only after a whole line has arrived,
 * and sets the environment variable last, so programs started afterwards find this bus.
 */
#include "tests/app/session_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace sonavel::test {

SessionBus::SessionBus() {
  // dbus-daemon writes its address to this pipe once it accepts connections.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  daemon_ = std::make_unique<Command>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--print-address=" + std::to_string(pipeFds[1])},
      Command::InBackground{pipeFds[1]});
  // Once the parent's copy is closed, a daemon that exits early leaves the pipe at end of file:
  // read returns 0 and the loop ends before the 30 seconds are up.
  close(pipeFds[1]);
  std::string address;
  pollfd readable{pipeFds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && address.find('\n') == std::string::npos) {
    if (poll(&readable, 1, 100) <= 0) continue;
    char chunk[256];
    const ssize_t got = read(pipeFds[0], chunk, sizeof chunk);
    if (got <= 0) break;
    address.append(chunk, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  if (address.find('\n') == std::string::npos)
    throw std::runtime_error("dbus-daemon did not start a session bus");
  address.erase(address.find('\n'));
  environment_.Set("DBUS_SESSION_BUS_ADDRESS", address);
}

// The accessibility bus launcher leaves with the session bus it serves.
SessionBus::~SessionBus() = default;

}  // namespace sonavel::test
