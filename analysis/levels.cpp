#include "analysis/levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

void LevelMeter::AddFrames(std::span<LevelMeter> meters, std::span<const double> interleaved) {
  const std::size_t channels = meters.size();
  // Four lanes hold whole channels when their count divides four: lane j
  // carries channel j % channels throughout.
  constexpr std::size_t kLanes = 4;
  if (channels == 0 || kLanes % channels != 0 || interleaved.size() % channels != 0) {
    for (std::size_t c = 0; c < channels; ++c)
      meters[c].Add(interleaved.subspan(c), static_cast<int>(channels));
    return;
  }
  // Two registers of two lanes (what every x86-64 processor has), side by
  // side so that no sum waits for the one before.
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));
  using PairCounts = std::int64_t __attribute__((vector_size(2 * sizeof(std::int64_t))));
  Pair peakA{}, peakB{}, sumA{}, sumB{}, squaresA{}, squaresB{};
  Pair positiveA{}, positiveB{}, negativeA{}, negativeB{};
  PairCounts clippedA{}, clippedB{};
  for (std::size_t lane = 0; lane < 2; ++lane) {
    positiveA[lane] = meters[lane % channels].positive_;
    negativeA[lane] = meters[lane % channels].negative_;
    positiveB[lane] = meters[(lane + 2) % channels].positive_;
    negativeB[lane] = meters[(lane + 2) % channels].negative_;
  }
  const double* x = interleaved.data();
  const std::size_t whole = interleaved.size() / kLanes * kLanes;
  const auto add = [](const double* at, Pair positive, Pair negative, Pair& peak, Pair& sum,
                      Pair& squares, PairCounts& clipped) {
    Pair v;
    std::memcpy(&v, at, sizeof v);
    const Pair magnitude = v < 0 ? -v : v;
    peak = magnitude > peak ? magnitude : peak;
    sum += v;
    squares += v * v;
    // A comparison is -1 in each lane where it holds.
    clipped -= (v >= positive) | (v <= negative);
  };
  for (std::size_t i = 0; i < whole; i += kLanes) {
    add(x + i, positiveA, negativeA, peakA, sumA, squaresA, clippedA);
    add(x + i + 2, positiveB, negativeB, peakB, sumB, squaresB, clippedB);
  }
  const double peak[kLanes] = {peakA[0], peakA[1], peakB[0], peakB[1]};
  const double sum[kLanes] = {sumA[0], sumA[1], sumB[0], sumB[1]};
  const double squares[kLanes] = {squaresA[0], squaresA[1], squaresB[0], squaresB[1]};
  const std::int64_t clipped[kLanes] = {clippedA[0], clippedA[1], clippedB[0], clippedB[1]};
  for (std::size_t c = 0; c < channels; ++c) {
    LevelMeter& meter = meters[c];
    double laneSum = 0, laneSquares = 0;
    for (std::size_t lane = c; lane < kLanes; lane += channels) {
      meter.peak_ = std::max(meter.peak_, peak[lane]);
      laneSum += sum[lane];
      laneSquares += squares[lane];
      meter.clipped_ += clipped[lane];
    }
    meter.sum_ += laneSum;
    meter.squares_ += laneSquares;
    meter.samples_ += static_cast<std::int64_t>(whole / channels);
  }
  // What is left of the last group of four: whole frames, channel by channel.
  for (std::size_t c = 0; c < channels; ++c)
    meters[c].Add(interleaved.subspan(whole + c), static_cast<int>(channels));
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
