#pragma once

// The discrete Fourier transform of real signals, through KissFFT (single
// precision inside: about 140 dB of range, far more than a measurement needs).
// Plans are kept and reused across calls and threads: a transform of a size
// met before does not compute its twiddles again.

#include <complex>
#include <span>
#include <vector>

namespace sonavel::analysis {

// The bins 0 to size/2 of the transform of `x` padded with zeros to `size`
// (even, at least x.size()).
std::vector<std::complex<double>> RealSpectrum(std::span<const double> x, std::size_t size);

// The real signal of `size` samples whose bins 0 to size/2 are `spectrum`:
// RealSignal(RealSpectrum(x, n), n) is x again.
std::vector<double> RealSignal(std::span<const std::complex<double>> spectrum, std::size_t size);

// Makes the plans of both directions for `size`, so that a later transform
// of that size starts at once (for work done ahead, on another thread).
void PreparePlans(std::size_t size);

// The smallest power of two at least `n`.
std::size_t PowerOfTwoAtLeast(std::size_t n);

// The smallest even size at least `n` whose half has no prime factor above
// 5, the sizes KissFFT transforms fastest: within a few percent of `n`.
std::size_t FastSizeAtLeast(std::size_t n);

}  // namespace sonavel::analysis
