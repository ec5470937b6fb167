#pragma once

// Progress of long work on standard error: shown only when standard error is
// a terminal and the work has taken about a second, redrawn in place on one
// line, and wiped when the work ends. Nothing is written otherwise, so pipes
// and logs stay clean.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sonavel::cli {

class Progress {
 public:
  // `describe` returns the line to show (without a newline); it is called on
  // the progress thread, so it may only read atomics.
  explicit Progress(std::function<std::string()> describe);
  // Ends the display and wipes its line.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  void Run();

  std::function<std::string()> describe_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::thread thread_;
};

// "45%" of `done` out of `total`.
std::string Percent(std::int64_t done, std::int64_t total);

}  // namespace sonavel::cli
