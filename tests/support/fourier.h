#pragma once

// A radix-2 discrete Fourier transform in place, for the tests that read a
// signal's spectrum: X(k) = Σ x(n)·e^(-2πikn/N), N a power of two.

#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace sonavel::test {

inline void Transform(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    for (std::size_t j = 0; j < length / 2; ++j) {
      const std::complex<double> w = std::polar(1.0, -2 * M_PI * j / length);
      for (std::size_t i = 0; i < n; i += length) {
        const std::complex<double> u = a[i + j], v = a[i + j + length / 2] * w;
        a[i + j] = u + v;
        a[i + j + length / 2] = u - v;
      }
    }
  }
}

// The transform of real samples.
inline std::vector<std::complex<double>> TransformOf(const std::vector<double>& x) {
  std::vector<std::complex<double>> a(x.begin(), x.end());
  Transform(a);
  return a;
}

}  // namespace sonavel::test
