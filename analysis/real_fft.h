#pragma once

// The discrete Fourier transform of real signals, through KissFFT (single
// precision inside: about 140 dB of range, far more than a measurement needs).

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

// The smallest power of two at least `n`.
std::size_t PowerOfTwoAtLeast(std::size_t n);

}  // namespace sonavel::analysis
