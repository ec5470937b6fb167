#include "analysis/levels.h"

#include <algorithm>
#include <cmath>

namespace sonavel::analysis {

void LevelMeter::Add(std::span<const double> interleaved, int stride) {
  // Each call's own sums first, then added to the totals: a block's rounding
  // does not grow with the file.
  // Four sums side by side, so that no addition waits for the one before.
  constexpr std::size_t kLanes = 4;
  double peak[kLanes] = {peak_, 0, 0, 0}, sum[kLanes] = {}, squares[kLanes] = {};
  std::int64_t clipped[kLanes] = {};
  const auto step = static_cast<std::size_t>(stride);
  const std::size_t count = (interleaved.size() + step - 1) / step;
  const double* x = interleaved.data();
  const auto add = [&](std::size_t lane, double v) {
    const double magnitude = std::fabs(v);
    peak[lane] = magnitude > peak[lane] ? magnitude : peak[lane];
    sum[lane] += v;
    squares[lane] += v * v;
    clipped[lane] += (v >= positive_) | (v <= negative_);
  };
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes)
    for (std::size_t lane = 0; lane < kLanes; ++lane) add(lane, x[(i + lane) * step]);
  for (; i < count; ++i) add(0, x[i * step]);
  peak_ = std::max({peak[0], peak[1], peak[2], peak[3]});
  sum_ += (sum[0] + sum[1]) + (sum[2] + sum[3]);
  squares_ += (squares[0] + squares[1]) + (squares[2] + squares[3]);
  clipped_ += clipped[0] + clipped[1] + clipped[2] + clipped[3];
  samples_ += static_cast<std::int64_t>(count);
}

Levels LevelMeter::Result() const {
  Levels levels;
  levels.samples = samples_;
  levels.peak = peak_;
  levels.clipped = clipped_;
  if (samples_ > 0) {
    const double n = static_cast<double>(samples_);
    levels.dc = sum_ / n;
    levels.rms = std::sqrt(squares_ / n);
  }
  return levels;
}

}  // namespace sonavel::analysis
