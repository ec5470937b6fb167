/*
 * Runs a private Xvfb and drives the windows on it through xdotool. The constructor waits for the
 * display number on a pipe and then sets DISPLAY, which the xdotool commands here rely on. Windows
 * are found by polling their titles, and the id that comes back is what Keys expects.
 */
#include "tests/app/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/command.h"

namespace sonavel::test {
namespace {

using Clock = std::chrono::steady_clock;
// xdotool answers at once; this only ends a hang.
constexpr std::chrono::milliseconds kXdotoolTime = std::chrono::seconds(20);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

XServer::XServer() {
  // Xvfb writes the number of the display it took to this pipe once it
  // accepts connections.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  xvfb_ = std::make_unique<Command>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                               "1024x768x24", "-nolisten", "tcp", "-noreset"},
      Command::InBackground{pipeFds[1]});
  // Leaves the child holding the only write end, so if Xvfb exits without a number, read reports
  // end of file and the wait stops early.
  close(pipeFds[1]);
  std::string number;
  pollfd readable{pipeFds[0], POLLIN, 0};
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&readable, 1, 100) <= 0) continue;
    char chunk[32];
    const ssize_t got = read(pipeFds[0], chunk, sizeof chunk);
    if (got <= 0) break;
    number.append(chunk, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not start");
  // Drops the newline that ended the wait: "99\n" becomes "99", and the display ":99".
  number.pop_back();
  display_ = ":" + number;
  environment_.Set("DISPLAY", display_);
}

XServer::~XServer() = default;

std::vector<std::string> XServer::WindowsTitled(const std::string& title) const {
  std::vector<std::string> matching;
  // The pattern "." matches any title with at least one character. The exact comparison is made
  // below on the full title, so "sonavel" and "Sonavel" stay apart.
  for (const std::string& window :
       Lines(RunCommand({"xdotool", "search", "--onlyvisible", "--name", "."}, kXdotoolTime).out)) {
    const std::vector<std::string> name =
        Lines(RunCommand({"xdotool", "getwindowname", window}, kXdotoolTime).out);
    if (name.size() == 1 && name[0] == title) matching.push_back(window);
    if (name.empty() && title.empty()) matching.push_back(window);
  }
  return matching;
}

std::string XServer::WaitForWindow(const std::string& title,
                                   std::chrono::milliseconds timeout) const {
  const Clock::time_point deadline = Clock::now() + timeout;
  // The titles are looked up before the clock is checked, so even a zero timeout gets one try.
  do {
    const std::vector<std::string> windows = WindowsTitled(title);
    // Two windows with the same title count as not found yet, as there would be no telling which
    // id is meant; the wait goes on until one is left or time runs out.
    if (windows.size() == 1) return windows[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return {};
}

bool XServer::WaitForNoWindow(const std::string& title, std::chrono::milliseconds timeout) const {
  const Clock::time_point deadline = Clock::now() + timeout;
  do {
    if (WindowsTitled(title).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return false;
}

void XServer::Keys(const std::string& window, const std::vector<std::string>& keys) const {
  // The key command below names no window, so its keys go to whichever one has the focus. --sync
  // holds this step until the focus has moved; without it the first keys could land elsewhere.
  RunCommand({"xdotool", "windowfocus", "--sync", window}, kXdotoolTime);
  std::vector<std::string> command{"xdotool", "key", "--clearmodifiers", "--delay", "60"};
  command.insert(command.end(), keys.begin(), keys.end());
  if (RunCommand(command, kXdotoolTime).exitCode != 0)
    throw std::runtime_error("xdotool key failed");
}

}  // namespace sonavel::test
