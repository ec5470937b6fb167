#pragma once

// The levels of one channel, gathered sample by sample as the file is read.

#include <cstdint>
#include <span>

namespace sonavel::analysis {

struct Levels {
  std::int64_t samples = 0;
  double peak = 0;           // the largest magnitude, relative to full scale
  double rms = 0;            // over every sample, DC included
  double dc = 0;             // the mean
  std::int64_t clipped = 0;  // samples at or beyond full scale
};

class LevelMeter {
 public:
  // Samples at or above `positiveFullScale`, or at or below
  // `negativeFullScale`, count as clipped.
  LevelMeter(double positiveFullScale, double negativeFullScale)
      : positive_(positiveFullScale), negative_(negativeFullScale) {}

  // Adds every `stride`-th sample of `interleaved` from the first.
  void Add(std::span<const double> interleaved, int stride);

  // Adds the frames of `interleaved` to `meters`, one for each channel: one
  // pass over them, four samples side by side.
  static void AddFrames(std::span<LevelMeter> meters, std::span<const double> interleaved);

  Levels Result() const;

 private:
  double positive_, negative_;
  std::int64_t samples_ = 0;
  double peak_ = 0;
  // Sums kept in blocks so that a long file's rounding stays small.
  double sum_ = 0, squares_ = 0;
  std::int64_t clipped_ = 0;
};

}  // namespace sonavel::analysis
