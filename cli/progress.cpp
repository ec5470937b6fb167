#include "cli/progress.h"

#include <chrono>

#include "os/terminal.h"

namespace sonavel::cli {
namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

void WriteToTerminal(const std::string& text) {
  os::WriteToStandardError(text.data(), text.size());
}

}  // namespace

std::string Percent(std::int64_t done, std::int64_t total) {
  const std::int64_t percent = total > 0 ? done * 100 / total : 100;
  return std::to_string(percent) + "%";
}

Progress::Progress(std::function<std::string()> describe) : describe_(std::move(describe)) {
  if (os::StandardErrorIsTerminal()) thread_ = std::thread([this] { Run(); });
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
