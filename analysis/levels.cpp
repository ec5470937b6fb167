#include "analysis/levels.h"

#include <cmath>

namespace sonavel::analysis {

void LevelMeter::Add(std::span<const double> interleaved, int stride) {
  // Each call's own sums first, then added to the totals: a block's rounding
  // does not grow with the file.
  double peak = peak_, sum = 0, squares = 0;
  std::int64_t clipped = 0, count = 0;
  for (std::size_t i = 0; i < interleaved.size(); i += static_cast<std::size_t>(stride)) {
    const double x = interleaved[i];
    peak = std::fmax(peak, std::fabs(x));
    sum += x;
    squares += x * x;
    clipped += (x >= positive_) | (x <= negative_);
    ++count;
  }
  peak_ = peak;
  sum_ += sum;
  squares_ += squares;
  clipped_ += clipped;
  samples_ += count;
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
