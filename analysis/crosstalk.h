#pragma once

// Crosstalk: in a file with the signal on one channel, how much of it
// reaches another.

#include <optional>
#include <span>

#include "analysis/tone_analysis.h"

namespace sonavel::analysis {

// The quieter channel counts as carrying no signal of its own when its RMS
// lies this far below the driven one's: 20 dB.
inline constexpr double kUndrivenBelow = 0.1;

struct Crosstalk {
  int from = 0;   // the driven channel, from 0
  double hz = 0;  // its tone
  // The amplitude at the tone's frequency of this channel relative to the
  // driven one's: 0 for a silent channel.
  double ratio = 0;
};

// The amplitude of `other`'s component at the frequency of `driven` (a tone
// measured on `from`'s samples at `rate` Hz) relative to that tone's.
Crosstalk MeasureCrosstalk(std::span<const double> other, const ToneMeasurement& driven, int from,
                           double rate);

}  // namespace sonavel::analysis
