#pragma once

// Where a signal's strongest tone lies, roughly: the first guess that a sine
// fit then refines.

#include <optional>
#include <span>

namespace sonavel::analysis {

// The frequency, in cycles per sample, of the largest peak in the spectrum of
// `x` with its mean removed (a Blackman-Harris window, whose side lobes lie
// 92 dB down, and a Gaussian fit through the peak's bins, which comes within a
// few hundredths of a bin). None when `x` is too short, has no AC part, or
// its peak lies within the window's main lobe of 0 or of half the rate.
std::optional<double> StrongestFrequency(std::span<const double> x);

// Makes the window and the transform's plans for stretches of `n` samples
// ahead (for work done on another thread), so that StrongestFrequency of
// that length starts at once. The last length met is kept.
void PrepareStrongestFrequency(std::size_t n);

}  // namespace sonavel::analysis
