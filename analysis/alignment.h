#pragma once

// Where a known signal lies in a recording of it.

#include <cstdint>
#include <optional>
#include <span>

namespace sonavel::analysis {

struct Alignment {
  std::int64_t offset = 0;  // the recording's sample that matches the signal's first
  // The normalised cross-correlation there: 1 for a copy at any gain.
  double correlation = 0;
};

// The lag at which `recording` holds `signal` best, found by FFT
// cross-correlation over every lag from 0 to the recording's end, and
// settled sample by sample in double precision around the peak (so that a
// steady tone is placed on its own period, not its neighbour's). None when
// either is silent or nothing correlates at least `least`.
std::optional<Alignment> Align(std::span<const double> recording, std::span<const double> signal,
                               double least = 0.5);

}  // namespace sonavel::analysis
