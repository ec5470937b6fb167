#include "analysis/line_spectrum.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

#include <kissfft/kissfft.hh>

#include "analysis/real_fft.h"

namespace sonavel::analysis {

namespace {

constexpr double kBeta = 20;
// How far a component's lobe must stand above the floor around it: 20 dB.
constexpr double kStandsOut = 100;

// The modified Bessel function I0 by its power series, sum of
// ((x/2)^2k / k!^2), to the rounding of double for x up to kBeta.
double BesselI0(double x) {
  const double q = 0.25 * x * x;
  double term = 1, sum = 1;
  for (int k = 1; k < 80 && term > sum * 1e-17; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

// The window for `n` samples, kept for the next stretch of that length.
std::shared_ptr<const std::vector<double>> KaiserWindow(std::size_t n) {
  static std::mutex mutex;
  static std::shared_ptr<const std::vector<double>> kept;
  {
    const std::lock_guard lock(mutex);
    if (kept && kept->size() == n) return kept;
  }
  auto window = std::make_shared<std::vector<double>>(n);
  const double norm = BesselI0(kBeta);
  // Symmetric: each value serves both halves.
  for (std::size_t i = 0; i < (n + 1) / 2; ++i) {
    const double t = n > 1 ? 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1 : 0;
    (*window)[i] = (*window)[n - 1 - i] =
        BesselI0(kBeta * std::sqrt(std::max(0.0, 1 - t * t))) / norm;
  }
  const std::lock_guard lock(mutex);
  kept = window;
  return window;
}

// The double-precision transform of real signals of `size` samples (a
// complex one of half the size), kept for the next spectrum of that size: a
// component 190 dB below another must not drown in the rounding.
using Transform = kissfft<double>;
std::shared_ptr<const Transform> TransformOf(std::size_t size) {
  static std::mutex mutex;
  static std::shared_ptr<const Transform> kept;
  static std::size_t keptSize = 0;
  {
    const std::lock_guard lock(mutex);
    if (kept && keptSize == size) return kept;
  }
  auto transform = std::make_shared<const Transform>(size / 2, false);
  const std::lock_guard lock(mutex);
  kept = transform;
  keptSize = size;
  return transform;
}

}  // namespace

LineSpectrum::LineSpectrum(std::span<const double> x, double rate, SpectrumWindow window)
    : rate_(rate), binHz_(rate) {
  const std::size_t n = x.size();
  if (n < 2) return;
  const bool synchronous = window == SpectrumWindow::kSynchronous;
  double mean = 0;
  for (const double v : x) mean += v;
  mean /= static_cast<double>(n);
  const std::shared_ptr<const std::vector<double>> kaiser = synchronous ? nullptr : KaiserWindow(n);
  // Without a window the transform is of the stretch itself, unpadded.
  const std::size_t size = synchronous ? n + n % 2 : FastSizeAtLeast(n);
  std::vector<double> windowed(size, 0.0);
  double windowSquares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = synchronous ? 1.0 : (*kaiser)[i];
    windowed[i] = (x[i] - mean) * w;
    windowSquares += w * w;
  }
  std::vector<std::complex<double>> half(size / 2);
  TransformOf(size)->transform_real(windowed.data(), half.data());
  // Bin 0 carries DC and, as its imaginary part, half the rate.
  std::vector<std::complex<double>> bins(half.begin(), half.end());
  bins[0] = half[0].real();
  bins.push_back(half[0].imag());
  binHz_ = rate / static_cast<double>(size);
  // The Kaiser window's first zero lies sqrt(1 + (beta/pi)^2) bins of its
  // own length out; a bin more holds what lies between.
  const double lobe = std::sqrt(1 + kBeta * kBeta / (std::numbers::pi * std::numbers::pi));
  lobeBins_ = synchronous ? 0
                          : static_cast<std::size_t>(std::ceil(
                                (lobe + 1) * static_cast<double>(size) / static_cast<double>(n)));
  synchronous_ = synchronous;
  power_.resize(bins.size());
  const double scale = 1.0 / (static_cast<double>(size) * windowSquares);
  for (std::size_t k = 0; k < bins.size(); ++k)
    power_[k] = (k == 0 || 2 * k == size ? 1.0 : 2.0) * std::norm(bins[k]) * scale;
}

double LineSpectrum::BinsPower(std::ptrdiff_t from, std::ptrdiff_t to) const {
  from = std::max<std::ptrdiff_t>(from, 0);
  to = std::min<std::ptrdiff_t>(to, static_cast<std::ptrdiff_t>(power_.size()) - 1);
  double sum = 0;
  for (std::ptrdiff_t k = from; k <= to; ++k) sum += power_[static_cast<std::size_t>(k)];
  return sum;
}

double LineSpectrum::Floor(std::size_t bin) const {
  const auto centre = static_cast<std::ptrdiff_t>(bin);
  const auto lobe = static_cast<std::ptrdiff_t>(lobeBins_);
  const auto reach = 4 * std::max<std::ptrdiff_t>(lobe, 1);
  const auto last = static_cast<std::ptrdiff_t>(power_.size()) - 1;
  std::vector<double> around;
  for (std::ptrdiff_t k = centre - reach; k <= centre + reach; ++k)
    if (k >= 0 && k <= last && (k < centre - lobe || k > centre + lobe))
      around.push_back(power_[static_cast<std::size_t>(k)]);
  if (around.empty()) return 0;
  const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
  std::nth_element(around.begin(), middle, around.end());
  return *middle * static_cast<double>(2 * lobe + 1);
}

double LineSpectrum::LinePower(double hz) const {
  const auto centre = static_cast<std::ptrdiff_t>(std::lround(hz / binHz_));
  const auto lobe = static_cast<std::ptrdiff_t>(lobeBins_);
  return BinsPower(centre - lobe, centre + lobe);
}

void LineSpectrum::Notch(double hz) {
  const auto centre = static_cast<std::ptrdiff_t>(std::lround(hz / binHz_));
  const auto lobe = static_cast<std::ptrdiff_t>(lobeBins_);
  const auto last = static_cast<std::ptrdiff_t>(power_.size()) - 1;
  double around = 0;
  std::ptrdiff_t count = 0;
  for (std::ptrdiff_t k = centre - 3 * lobe; k <= centre + 3 * lobe; ++k)
    if (k >= 0 && k <= last && (k < centre - lobe || k > centre + lobe)) {
      around += power_[static_cast<std::size_t>(k)];
      ++count;
    }
  const double mean = count > 0 ? around / static_cast<double>(count) : 0.0;
  for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(0, centre - lobe);
       k <= std::min(last, centre + lobe); ++k)
    power_[static_cast<std::size_t>(k)] = mean;
}

double LineSpectrum::BandPower(double low, double high, Weighting weighting) const {
  const auto from = static_cast<std::size_t>(std::max(0.0, std::ceil(low / binHz_)));
  const auto to = std::min(power_.size() - 1, static_cast<std::size_t>(std::floor(high / binHz_)));
  double sum = 0;
  for (std::size_t k = from; k <= to && k < power_.size(); ++k) {
    const double gain = WeightingGain(weighting, static_cast<double>(k) * binHz_);
    sum += power_[k] * gain * gain;
  }
  return sum;
}

std::vector<double> LineSpectrum::Peaks(double belowDb) const {
  struct Peak {
    double hz, power;
  };
  std::vector<Peak> peaks;
  // A peak is the largest bin of its lobe, or of its neighbours without one.
  const std::size_t lobe = std::max<std::size_t>(lobeBins_, 1);
  if (power_.size() <= 2 * lobe + 2) return {};
  // A lobe holds at most its bins' count times its largest bin: a bin below
  // that share of the strongest cannot be the peak of a component asked for.
  const double strongestBin = *std::max_element(power_.begin(), power_.end());
  const double least =
      strongestBin * std::pow(10.0, -belowDb / 10) / static_cast<double>(2 * lobe + 1);
  for (std::size_t k = lobe; k + lobe < power_.size(); ++k) {
    const double p = power_[k];
    if (!(p > 0) || p < least) continue;
    bool largest = true;
    for (std::size_t j = k - lobe; j <= k + lobe && largest; ++j)
      largest = j == k || power_[j] < p || (power_[j] == p && j > k);
    if (!largest) continue;
    const double tiny = p * 1e-300;
    const double left = std::log(power_[k - 1] + tiny), centre = std::log(p);
    const double right = std::log(power_[k + 1] + tiny);
    const double curve = left - 2 * centre + right;
    const double offset = curve < 0 && !synchronous_ ? 0.5 * (left - right) / curve : 0.0;
    const double hz = (static_cast<double>(k) + offset) * binHz_;
    const double line = LinePower(hz);
    if (line > kStandsOut * Floor(k)) peaks.push_back({hz, line});
  }
  std::sort(peaks.begin(), peaks.end(),
            [](const Peak& a, const Peak& b) { return a.power > b.power; });
  std::vector<double> strongest;
  for (const Peak& p : peaks) {
    if (p.power < peaks.front().power * std::pow(10.0, -belowDb / 10)) break;
    strongest.push_back(p.hz);
  }
  return strongest;
}

}  // namespace sonavel::analysis
