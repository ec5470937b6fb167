#include "analysis/alignment.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/real_fft.h"

namespace sonavel::analysis {
namespace {

// Lags either side of the FFT's peak settled exactly: more than a period of
// any tone above 350 Hz at 44.1 kHz, and of the peaks the FFT's single
// precision could swap.
constexpr std::int64_t kSettle = 128;
// Lags settled side by side: each sample of the signal is read once for all
// of them, and their sums do not wait on one another.
constexpr std::size_t kBlock = 8;  // as Products sums them

// The sums of recording[lag + i] * signal[i] over their overlap at lags
// `from` to `from` + kBlock - 1, each summed in the order of i.
std::array<double, kBlock> Products(std::span<const double> recording,
                                    std::span<const double> signal, std::int64_t from) {
  const auto n = static_cast<std::int64_t>(signal.size());
  const auto r = static_cast<std::int64_t>(recording.size());
  // Up to `common` every lag of the block overlaps; past it each ends on its own.
  const std::int64_t common =
      std::clamp<std::int64_t>(r - from - static_cast<std::int64_t>(kBlock - 1), 0, n);
  // Eight sums of their own, so that they stay in registers.
  double p0 = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, p6 = 0, p7 = 0;
  const double* v = recording.data() + from;
  const double* x = signal.data();
  for (std::int64_t i = 0; i < common; ++i, ++v) {
    const double s = x[i];
    p0 += v[0] * s, p1 += v[1] * s, p2 += v[2] * s, p3 += v[3] * s;
    p4 += v[4] * s, p5 += v[5] * s, p6 += v[6] * s, p7 += v[7] * s;
  }
  std::array<double, kBlock> product = {p0, p1, p2, p3, p4, p5, p6, p7};
  for (std::size_t j = 0; j < kBlock; ++j)
    for (std::int64_t i = common; i < n && from + static_cast<std::int64_t>(j) + i < r; ++i)
      product[j] +=
          recording[static_cast<std::size_t>(from + i) + j] * signal[static_cast<std::size_t>(i)];
  return product;
}

// The recording's energy over its overlap with `n` samples from `lag` on.
double Energy(std::span<const double> recording, std::size_t n, std::size_t lag) {
  double energy = 0;
  for (std::size_t i = lag; i < lag + n && i < recording.size(); ++i)
    energy += recording[i] * recording[i];
  return energy;
}

}  // namespace

AlignmentSignal::AlignmentSignal(std::span<const double> signal, std::size_t longestRecording)
    : signal_(signal) {
  for (const double v : signal) energy_ += v * v;
  if (signal.empty() || !(energy_ > 0)) return;
  size_ = FastSizeAtLeast(longestRecording + signal.size());
  spectrum_ = RealSpectrum(signal, size_);
}

std::optional<Alignment> AlignmentSignal::Find(std::span<const double> recording,
                                               double least) const {
  if (recording.empty() || signal_.empty() || !(energy_ > 0)) return std::nullopt;

  // Any transform at least as long as both keeps the lags from wrapping.
  const bool prepared = recording.size() + signal_.size() <= size_;
  const std::size_t size = prepared ? size_ : FastSizeAtLeast(recording.size() + signal_.size());
  std::vector<std::complex<double>> spectrum = RealSpectrum(recording, size);
  const std::vector<std::complex<double>> reference =
      prepared ? std::vector<std::complex<double>>() : RealSpectrum(signal_, size);
  const std::vector<std::complex<double>>& signalSpectrum = prepared ? spectrum_ : reference;
  for (std::size_t k = 0; k < spectrum.size(); ++k) spectrum[k] *= std::conj(signalSpectrum[k]);
  const std::vector<double> correlation = RealSignal(spectrum, size);

  std::int64_t peak = 0;
  for (std::size_t lag = 1; lag < recording.size(); ++lag)
    if (correlation[lag] > correlation[static_cast<std::size_t>(peak)])
      peak = static_cast<std::int64_t>(lag);

  std::optional<Alignment> best;
  const auto last = static_cast<std::int64_t>(recording.size()) - 1;
  const std::int64_t first = std::max<std::int64_t>(0, peak - kSettle);
  const std::int64_t end = std::min(last, peak + kSettle);
  // The recording's energy over each overlap slides along with the lag.
  const std::size_t n = signal_.size();
  double energy = Energy(recording, n, static_cast<std::size_t>(first));
  for (std::int64_t from = first; from <= end; from += kBlock) {
    const std::array<double, kBlock> products = Products(recording, signal_, from);
    for (std::size_t j = 0; j < kBlock && from + static_cast<std::int64_t>(j) <= end; ++j) {
      const auto lag = static_cast<std::size_t>(from) + j;
      if (lag > static_cast<std::size_t>(first)) {
        energy -= recording[lag - 1] * recording[lag - 1];
        if (lag - 1 + n < recording.size())
          energy += recording[lag - 1 + n] * recording[lag - 1 + n];
      }
      if (!(energy > 0)) continue;
      const double normalised = products[j] / std::sqrt(energy * energy_);
      if (!best || normalised > best->correlation)
        best = Alignment{static_cast<std::int64_t>(lag), normalised};
    }
  }
  if (!best || best->correlation < least) return std::nullopt;
  return best;
}

std::optional<Alignment> Align(std::span<const double> recording, std::span<const double> signal,
                               double least) {
  return AlignmentSignal(signal, recording.size()).Find(recording, least);
}

}  // namespace sonavel::analysis
