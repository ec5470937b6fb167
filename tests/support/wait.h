#pragma once

// Waiting for what another thread or the sound server does.

#include <chrono>
#include <thread>

namespace sonavel::test {

// How long a test waits for what normally takes milliseconds: a busy machine
// may be slow, but a fault must still end the test.
inline constexpr auto kPatience = std::chrono::seconds(20);

// Looks at `done` every 5 ms until it holds or `timeout` has passed; returns
// whether it held.
template <class Condition>
bool PollUntil(Condition&& done, std::chrono::steady_clock::duration timeout = kPatience) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace sonavel::test
