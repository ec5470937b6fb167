#pragma once

#include <cstdint>

#include "signal/ideal_sample.h"

namespace sonavel {

// The same samples as IdealSample, computed in double arithmetic (the
// rational phase reduced in whole numbers, the exponential one carried in
// pairs of doubles) with an error bound for each sample. A sample whose
// bound reaches a rounding boundary is handed to IdealSample, so every sample is the one
// IdealSample gives.
//
// Writes samples first..last (1 <= first <= last <= N) to `integers` (an
// integer encoding) or `floats`. Needs FastSamplesSupported() and the default
// floating-point environment (fast_samples.h). Returns how many samples went
// to IdealSample; `*current` is the sample being handed over, for an error
// thrown by it.
std::int64_t IdealSamples(const IdealTerms& terms, std::int32_t first, std::int32_t last,
                          std::int32_t* integers, float* floats, std::int32_t* current);

}  // namespace sonavel
