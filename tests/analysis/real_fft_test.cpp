// The real transform at sizes KissFFT does fast, whatever their factors, and
// from several threads at once (its plans are lent out one transform at a
// time).

#include "analysis/real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <vector>

namespace sonavel::analysis {
namespace {

std::vector<double> Pattern(std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = std::sin(0.01 * static_cast<double>(i * i % 10007)) - 0.3;
  return x;
}

TEST(RealFft, FastSizesAreTheLeastEvenSizesWithoutPrimeFactorsAbove5) {
  const struct {
    std::size_t n, size;
  } cases[] = {{0, 2},   {1, 2},       {2, 2},       {7, 8},           {11, 12},
               {13, 16}, {15, 16},     {17, 18},     {29, 30},         {31, 32},
               {33, 36}, {1001, 1024}, {1025, 1080}, {264600, 270000}, {524289, 524880}};
  for (const auto& c : cases) EXPECT_EQ(FastSizeAtLeast(c.n), c.size) << c.n;
}

TEST(RealFft, TransformsBackAndForthAtSizesOfMixedFactors) {
  for (const std::size_t size : {std::size_t{30}, std::size_t{1000}, std::size_t{276480}}) {
    SCOPED_TRACE(size);
    const std::vector<double> x = Pattern(size - size / 3);  // padded with zeros
    const std::vector<double> back = RealSignal(RealSpectrum(x, size), size);
    ASSERT_EQ(back.size(), size);
    double worst = 0;
    for (std::size_t i = 0; i < size; ++i)
      worst = std::fmax(worst, std::fabs(back[i] - (i < x.size() ? x[i] : 0.0)));
    EXPECT_LT(worst, 1e-4);
  }
}

TEST(RealFft, ThreadsTransformingAtOnceGetWhatOneGetsAlone) {
  const std::size_t size = 65536;
  const std::vector<double> x = Pattern(40000);
  const std::vector<std::complex<double>> alone = RealSpectrum(x, size);
  std::vector<std::future<bool>> others;
  for (int t = 0; t < 4; ++t)
    others.push_back(std::async(std::launch::async, [&] {
      for (int round = 0; round < 5; ++round)
        if (RealSpectrum(x, size) != alone) return false;
      return true;
    }));
  for (std::future<bool>& other : others) EXPECT_TRUE(other.get());
}

}  // namespace
}  // namespace sonavel::analysis
