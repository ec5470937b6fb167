#include "cli/progress.h"

#include <unistd.h>

#include <chrono>

namespace sonavel::cli {
namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

void WriteToTerminal(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (written <= 0) return;  // a lost progress line is no failure
    at += static_cast<std::size_t>(written);
  }
}

}  // namespace

std::string Percent(std::int64_t done, std::int64_t total) {
  const std::int64_t percent = total > 0 ? done * 100 / total : 100;
  return std::to_string(percent) + "%";
}

Progress::Progress(std::function<std::string()> describe) : describe_(std::move(describe)) {
  if (::isatty(STDERR_FILENO) == 1) thread_ = std::thread([this] { Run(); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Progress::Run() {
  std::unique_lock lock(mutex_);
  if (wake_.wait_for(lock, kQuietTime, [this] { return finished_; })) return;
  do {
    WriteToTerminal("\r\033[K" + describe_());
  } while (!wake_.wait_for(lock, kRedrawEvery, [this] { return finished_; }));
  WriteToTerminal("\r\033[K");
}

}  // namespace sonavel::cli
