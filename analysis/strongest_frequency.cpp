#include "analysis/strongest_frequency.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "analysis/real_fft.h"

namespace sonavel::analysis {

namespace {

constexpr std::size_t kShortest = 64;
// The window's main lobe reaches this many bins of its own length either side.
constexpr double kMainLobeBins = 4.0;

double BlackmanHarris(std::size_t i, std::size_t n) {
  const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1);
  return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
}

// The window for `n` samples, kept for the next stretch of that length.
std::shared_ptr<const std::vector<double>> Window(std::size_t n) {
  static std::mutex mutex;
  static std::shared_ptr<const std::vector<double>> kept;
  {
    const std::lock_guard lock(mutex);
    if (kept && kept->size() == n) return kept;
  }
  auto window = std::make_shared<std::vector<double>>(n);
  for (std::size_t i = 0; i < n; ++i) (*window)[i] = BlackmanHarris(i, n);
  const std::lock_guard lock(mutex);
  kept = window;
  return window;
}

}  // namespace

void PrepareStrongestFrequency(std::size_t n) {
  if (n < kShortest) return;
  Window(n);
  PreparePlans(PowerOfTwoAtLeast(n));
}

std::optional<double> StrongestFrequency(std::span<const double> x) {
  const std::size_t n = x.size();
  if (n < kShortest) return std::nullopt;
  double mean = 0;
  for (const double v : x) mean += v;
  mean /= static_cast<double>(n);

  // Padded to a power of two: the transform is fast, and the bins are no
  // wider than the window's own.
  const std::size_t size = PowerOfTwoAtLeast(n);
  const std::shared_ptr<const std::vector<double>> window = Window(n);
  std::vector<double> windowed(n);
  for (std::size_t i = 0; i < n; ++i) windowed[i] = (x[i] - mean) * (*window)[i];
  const std::vector<std::complex<double>> out = RealSpectrum(windowed, size);
  std::vector<double> magnitude(out.size());
  for (std::size_t k = 0; k < out.size(); ++k) magnitude[k] = std::sqrt(std::norm(out[k]));
  const auto guard = static_cast<std::size_t>(
      std::ceil(kMainLobeBins * static_cast<double>(size) / static_cast<double>(n)));
  if (out.size() <= 2 * guard + 2) return std::nullopt;
  std::size_t best = guard;
  for (std::size_t k = guard; k < out.size() - guard; ++k)
    if (magnitude[k] > magnitude[best]) best = k;
  if (!(magnitude[best] > 0)) return std::nullopt;

  // The main lobe is close to a Gaussian: a parabola through the logarithms.
  const double tiny = magnitude[best] * 1e-300;
  const double left = std::log(magnitude[best - 1] + tiny);
  const double centre = std::log(magnitude[best]);
  const double right = std::log(magnitude[best + 1] + tiny);
  const double curve = left - 2 * centre + right;
  const double offset = curve < 0 ? 0.5 * (left - right) / curve : 0.0;
  return (static_cast<double>(best) + offset) / static_cast<double>(size);
}

}  // namespace sonavel::analysis
