#pragma once

// The time the generator's rules go by: the steady clock in the program, a
// clock of the test's own in the tests, so that no rule waits on the wall.

#include <chrono>

namespace sonavel {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point Now() const = 0;
};

class SteadyClock : public Clock {
 public:
  time_point Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace sonavel
