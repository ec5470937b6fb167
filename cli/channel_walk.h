#pragma once

// A walk's turns told on standard error: each channel's name as its turn
// begins.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "signal/signal_definition.h"

namespace sonavel::cli {

// "sonavel-cli: channel 2 of 6: FR", the line of walk turn `turn` (0-based).
std::string TurnLine(const SignalDefinition& signal, int turn);

class WalkAnnouncer {
 public:
  // The turns of `signal` at `rate` frames per second; says nothing for a
  // signal that does not walk.
  WalkAnnouncer(const SignalDefinition& signal, int rate, bool loop);

  // Tells each turn that has begun `elapsed` after the first sample, in
  // order, each once (every pass, when looped).
  void At(std::chrono::steady_clock::duration elapsed);

  // Tells every turn in order, once: a walk written to a file.
  void All();

 private:
  std::vector<std::string> lines_;
  std::int64_t turnFrames_ = 0;
  int rate_ = 1;
  bool loop_ = false;
  std::int64_t told_ = 0;  // turns told, over every pass
};

}  // namespace sonavel::cli
