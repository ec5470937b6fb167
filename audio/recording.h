#pragma once

// What a capture keeps of its input: every sample, interleaved, and when each
// piece of them reached this process, so that a frame's arrival can be told.
// Not guarded: its capture holds its own lock around every call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavel {

class Recording {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Recording(unsigned channels) : channels_(channels), opened_(Clock::now()) {}

  // Appends a piece of `count` samples (whole frames) that arrived at
  // `arrival`; a null `samples` is a hole the source left, kept as silence so
  // that time runs on.
  void Append(const std::int16_t* samples, std::size_t count, Clock::time_point arrival);

  std::int64_t Frames() const { return static_cast<std::int64_t>(samples_.size() / channels_); }
  // The arrival of the piece that held frame `index`; max() for a frame not
  // recorded yet.
  Clock::time_point ArrivalOf(std::int64_t index) const;
  // True when nothing has arrived for longer than `limit` by `now`, counted
  // from the latest piece or, before the first, from the recording's start.
  bool SilentFor(std::chrono::milliseconds limit, Clock::time_point now) const {
    return now - (pieces_.empty() ? opened_ : pieces_.back().arrival) > limit;
  }
  const std::vector<std::int16_t>& Samples() const { return samples_; }
  // The samples, moved out: the recording is empty after.
  std::vector<std::int16_t> Take() { return std::move(samples_); }

 private:
  struct Piece {
    std::int64_t end;  // the frame after its last
    Clock::time_point arrival;
  };

  unsigned channels_;
  Clock::time_point opened_;
  std::vector<std::int16_t> samples_;
  std::vector<Piece> pieces_;
};

}  // namespace sonavel
