#pragma once

#include <cmath>

namespace sonavel::analysis {

// A ratio of amplitudes in decibels; -inf for 0.
inline double AmplitudeDecibels(double ratio) {
  return 20.0 * std::log10(ratio);
}

}  // namespace sonavel::analysis
