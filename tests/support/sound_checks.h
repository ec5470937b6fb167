#pragma once

// Checks on what a sink played, for tests that start a sound and listen to it
// through a MonitorRecorder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "signal/signal_format.h"
#include "tests/support/monitor_recorder.h"
#include "tests/support/samples.h"
#include "tests/support/wait.h"

namespace sonavel::test {

// Waits until `recorder` holds `count` samples of `signal` (looped), in order
// from its first sample on, at or after recorded sample `from`; `end`
// receives the index after the last of them. (The recording is checked on a
// copy, so the recorder never waits for the check.)
inline ::testing::AssertionResult Sounds(const MonitorRecorder& recorder,
                                         std::span<const std::int16_t> signal, std::size_t count,
                                         std::size_t from = 0, std::size_t* end = nullptr) {
  const auto deadline = MonitorRecorder::Clock::now() + kPatience;
  Follow best{Follow::kTooShort, 0, 0};
  std::size_t at = from;  // where the signal may start; earlier places were ruled out
  for (;;) {
    const MonitorRecorder::Samples got = recorder.Recorded();
    for (; at < got.size(); ++at) {
      if (got[at] != signal[0]) continue;
      const Follow follow = FollowSignal(got, at, signal, count);
      if (follow.matched >= best.matched) best = follow;
      if (follow.outcome == Follow::kFollows) {
        if (end != nullptr) *end = follow.end;
        return ::testing::AssertionSuccess();
      }
      if (follow.outcome == Follow::kTooShort) break;  // look here again with more
    }
    const auto now = MonitorRecorder::Clock::now();
    if (now >= deadline || recorder.Failed()) break;
    recorder.WaitForCount(got.size() + kDefaultSignalFormat.sampleRate / 20, deadline - now);
  }
  return ::testing::AssertionFailure()
         << "the signal did not sound: at best " << best.matched << " of " << count
         << " samples arrived in order"
         << (best.outcome == Follow::kDiffers ? ", then a wrong one" : "")
         << (recorder.Failed() ? "; " + recorder.Failure() : "");
}

// Nothing but zeros reaches the sink once the sound after recorded sample
// `from` has ended. The end is found in the recording itself, as the first
// tenth of a second of zeros from `from` on (what is recorded lags what is
// played, by however much a busy machine makes it); the half second after
// that must hold zeros only.
inline ::testing::AssertionResult SilentAfter(const MonitorRecorder& recorder, std::size_t from) {
  constexpr std::size_t kQuiet = kDefaultSignalFormat.sampleRate / 10;
  constexpr std::size_t kAfter = kDefaultSignalFormat.sampleRate / 2;
  const auto deadline = MonitorRecorder::Clock::now() + kPatience;
  std::size_t at = from;
  std::size_t zeros = 0;  // the zeros just before `at`
  for (;;) {
    const MonitorRecorder::Samples got = recorder.Recorded();
    for (; at < got.size() && zeros < kQuiet; ++at) zeros = got[at] == 0 ? zeros + 1 : 0;
    if (zeros >= kQuiet && got.size() >= at + kAfter) {
      const std::size_t sounding = CountSound(got, at, at + kAfter);
      if (sounding != 0) return ::testing::AssertionFailure() << sounding << " samples sound again";
      return ::testing::AssertionSuccess();
    }
    const auto now = MonitorRecorder::Clock::now();
    if (now >= deadline || recorder.Failed())
      return ::testing::AssertionFailure()
             << (zeros >= kQuiet ? "the recording stalled" : "the sound never ended")
             << (recorder.Failed() ? "; " + recorder.Failure() : "");
    recorder.WaitForCount(std::max(got.size(), at) + kDefaultSignalFormat.sampleRate / 20,
                          deadline - now);
  }
}

}  // namespace sonavel::test
