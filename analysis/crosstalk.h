#pragma once

// Crosstalk: in a file with the signal on one channel, how much of it
// reaches another.

#include <optional>
#include <span>

#include <vector>

#include "analysis/sweep_response.h"
#include "analysis/tone_analysis.h"

namespace sonavel::analysis {

// The quieter channel counts as carrying no signal of its own when its RMS
// lies this far below the driven one's: 20 dB.
inline constexpr double kUndrivenBelow = 0.1;

struct Crosstalk {
  int from = 0;  // the driven channel, from 0
  // With a tone on it: its frequency, and the amplitude there of this
  // channel relative to the driven one's (0 for a silent channel).
  double hz = 0;
  double ratio = 0;
  // With a sweep on it: this channel's gain over the driven one's in each
  // band of their responses, in dB; empty for a tone.
  std::vector<ResponsePoint> overSweep;
};

// The amplitude of `other`'s component at the frequency of `driven` (a tone
// measured on `from`'s samples at `rate` Hz) relative to that tone's.
Crosstalk MeasureCrosstalk(std::span<const double> other, const ToneMeasurement& driven, int from,
                           double rate);

// The gain of `other` over that of `driven` (the responses of two channels
// to one sweep, `driven` that of `from`) in each band both hold.
Crosstalk SweepCrosstalk(const SweepResponse& other, const SweepResponse& driven, int from);

}  // namespace sonavel::analysis
