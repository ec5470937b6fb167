#pragma once

// The desktop's screen reader itself (Debian's orca), as its users run it,
// listening to the accessibility bus of the session (tests/app/session_bus.h)
// on the X server of DISPLAY. It runs without a speech server, in a home and
// settings directory of its own and a process namespace of its own (orca
// will not start beside another orca of the same user), and its debug log holds every utterance as
// "SPEECH OUTPUT: '...'"; the test reads what was said from there. The log
// is a terminal of the test's, which orca writes line by line (a file it
// would write in blocks, holding back what was said last).
//
//   Orca orca;                      // starts it, returns once it speaks
//   ... start the program, press keys ...
//   EXPECT_TRUE(orca.Hears("Frequency")) << orca.Said();
//
// Hears waits for the utterance (a generous limit ends the wait); a check
// that something is not said, or not yet, hears a later marker utterance
// first (a key's echo, say).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command.h"

namespace sonavel::test {

class Orca {
 public:
  // Starts orca and waits until it says it is on. Throws std::runtime_error
  // (with orca's log) when it does not within 60 s. With `mouseReview`, orca
  // also speaks what comes under the pointer, as its users turn it on (it
  // needs a window manager, which tells it where the windows are).
  explicit Orca(bool mouseReview = false);
  ~Orca();
  Orca(const Orca&) = delete;
  Orca& operator=(const Orca&) = delete;

  // Waits until orca says `words` after the utterance the last Hears found
  // (or after the start): an utterance that is `words`, or begins with them
  // followed by anything but a letter or digit ("Frequency" is heard in
  // "Frequency: text.", "100" is not in "1000"). False after `timeout`.
  bool Hears(const std::string& words,
             std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // Everything said so far, one utterance a line, the ones Hears passed
  // marked, for a failure's message.
  std::string Said();

 private:
  std::vector<std::string> Utterances();
  void ReadLog();
  // Ends orca and removes its directory.
  void Stop();

  std::filesystem::path directory_;
  int terminal_ = -1;  // the log's terminal, this side
  int logSide_ = -1;   // orca's side, kept open while orca may write
  std::mutex logLock_;
  std::string log_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::unique_ptr<Command> orca_;
  std::size_t heard_ = 0;  // utterances passed by Hears
};

}  // namespace sonavel::test
