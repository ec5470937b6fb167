#include "tests/app/orca.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sonavel::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSpeech[] = "SPEECH OUTPUT: '";

// An utterance ends at the quote before orca's note of the voice ("'{...}"
// or "' {...}"); one that holds line breaks runs on over several lines.
bool Ends(const std::string& line, std::string& text) {
  for (const char* end : {"'{", "' {"}) {
    const std::size_t at = line.rfind(end);
    if (at != std::string::npos) {
      text += line.substr(0, at);
      return true;
    }
  }
  text += line;
  return false;
}

bool Matches(const std::string& utterance, const std::string& words) {
  if (utterance.compare(0, words.size(), words) != 0) return false;
  return utterance.size() == words.size() ||
         !std::isalnum(static_cast<unsigned char>(utterance[words.size()]));
}

}  // namespace

Orca::Orca(bool mouseReview) {
  if (!std::filesystem::exists("/usr/bin/orca"))
    throw std::runtime_error("orca is needed to hear the program (scripts/install-deps)");
  char name[] = "/tmp/sonavel-orca-XXXXXX";
  if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
  directory_ = name;
  for (const char* sub : {"home", "config", "data", "cache", "runtime", "settings"})
    std::filesystem::create_directories(directory_ / sub);
  std::filesystem::permissions(directory_ / "runtime", std::filesystem::perms::owner_all);
  // No speech server (what it would say is logged all the same), no braille.
  const std::string settings =
      std::string(R"("speechServerFactory": "", "enableBraille": false,)") +
      R"( "enableMouseReview": )" + (mouseReview ? "true" : "false");
  std::ofstream(directory_ / "settings" / "user-settings.conf")
      << R"({"general": {)" << settings << "},"
      << R"( "profiles": {"default": {"profile": ["Default", "default"], )" << settings << "}},"
      << R"( "pronunciations": {}, "keybindings": {}})";
  // The log's terminal: raw, so lines arrive as orca wrote them.
  terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0)
    throw std::runtime_error("no terminal for orca's log");
  const std::string logPath = ptsname(terminal_);
  logSide_ = open(logPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (logSide_ < 0 || tcgetattr(logSide_, &raw) != 0) throw std::runtime_error("terminal");
  cfmakeraw(&raw);
  tcsetattr(logSide_, TCSANOW, &raw);
  reader_ = std::thread([this] { ReadLog(); });
  const std::string dir = directory_.string();
  // Orca refuses to start while any other orca of this user runs on the
  // machine, another test's or a desktop's: it runs in a process namespace
  // of its own, where it is alone, and goes with the test's command.
  orca_ = std::make_unique<Command>(
      std::vector<std::string>{"unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "env",
                               "HOME=" + dir + "/home", "XDG_CONFIG_HOME=" + dir + "/config",
                               "XDG_DATA_HOME=" + dir + "/data", "XDG_CACHE_HOME=" + dir + "/cache",
                               "XDG_RUNTIME_DIR=" + dir + "/runtime", "orca", "--user-prefs",
                               dir + "/settings", "--debug-file", logPath},
      Command::InBackground{});
  if (!Hears("Screen reader on")) {
    std::string text;
    {
      const std::lock_guard<std::mutex> hold(logLock_);
      text = log_;
    }
    Stop();
    throw std::runtime_error("orca did not come up; its log:\n" + text);
  }
}

Orca::~Orca() {
  Stop();
}

void Orca::Stop() {
  orca_.reset();
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  for (int* fd : {&logSide_, &terminal_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

// Drains the terminal all along, so orca never waits to write.
void Orca::ReadLog() {
  pollfd readable{terminal_, POLLIN, 0};
  while (!stop_) {
    if (poll(&readable, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(terminal_, chunk, sizeof chunk);
    if (got <= 0) continue;
    const std::lock_guard<std::mutex> hold(logLock_);
    log_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::vector<std::string> Orca::Utterances() {
  std::vector<std::string> utterances;
  std::istringstream log([this] {
    const std::lock_guard<std::mutex> hold(logLock_);
    return log_;
  }());
  bool open = false;
  std::string text;
  for (std::string line; std::getline(log, line);) {
    if (!open) {
      const std::size_t at = line.find(kSpeech);
      if (at == std::string::npos) continue;
      line.erase(0, at + sizeof kSpeech - 1);
      text.clear();
    } else {
      text += ' ';
    }
    open = !Ends(line, text);
    if (!open) utterances.push_back(text);
  }
  return utterances;
}

bool Orca::Hears(const std::string& words, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  do {
    const std::vector<std::string> said = Utterances();
    for (std::size_t i = heard_; i < said.size(); ++i) {
      if (Matches(said[i], words)) {
        heard_ = i + 1;
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return false;
}

std::string Orca::Said() {
  std::ostringstream out;
  const std::vector<std::string> said = Utterances();
  out << "orca said:\n";
  for (std::size_t i = 0; i < said.size(); ++i)
    out << (i < heard_ ? "  (heard) " : "  ") << said[i] << "\n";
  return out.str();
}

}  // namespace sonavel::test
