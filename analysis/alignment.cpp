#include "analysis/alignment.h"

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/real_fft.h"

namespace sonavel::analysis {
namespace {

// Lags either side of the FFT's peak settled exactly: more than a period of
// any tone above 350 Hz at 44.1 kHz, and of the peaks the FFT's single
// precision could swap.
constexpr std::int64_t kSettle = 128;

// The sum of recording[lag + i] * signal[i] over their overlap, and the
// recording's energy there.
std::pair<double, double> Overlap(std::span<const double> recording, std::span<const double> signal,
                                  std::int64_t lag) {
  double product = 0, energy = 0;
  const auto n = static_cast<std::int64_t>(signal.size());
  const auto r = static_cast<std::int64_t>(recording.size());
  for (std::int64_t i = 0; i < n && lag + i < r; ++i) {
    const double v = recording[static_cast<std::size_t>(lag + i)];
    product += v * signal[static_cast<std::size_t>(i)];
    energy += v * v;
  }
  return {product, energy};
}

}  // namespace

std::optional<Alignment> Align(std::span<const double> recording, std::span<const double> signal,
                               double least) {
  if (recording.empty() || signal.empty()) return std::nullopt;
  double signalEnergy = 0;
  for (const double v : signal) signalEnergy += v * v;
  if (!(signalEnergy > 0)) return std::nullopt;

  const std::size_t size = PowerOfTwoAtLeast(recording.size() + signal.size());
  std::vector<std::complex<double>> spectrum = RealSpectrum(recording, size);
  const std::vector<std::complex<double>> reference = RealSpectrum(signal, size);
  for (std::size_t k = 0; k < spectrum.size(); ++k) spectrum[k] *= std::conj(reference[k]);
  const std::vector<double> correlation = RealSignal(spectrum, size);

  std::int64_t peak = 0;
  for (std::size_t lag = 1; lag < recording.size(); ++lag)
    if (correlation[lag] > correlation[static_cast<std::size_t>(peak)])
      peak = static_cast<std::int64_t>(lag);

  std::optional<Alignment> best;
  const auto last = static_cast<std::int64_t>(recording.size()) - 1;
  for (std::int64_t lag = std::max<std::int64_t>(0, peak - kSettle);
       lag <= std::min(last, peak + kSettle); ++lag) {
    const auto [product, energy] = Overlap(recording, signal, lag);
    if (!(energy > 0)) continue;
    const double normalised = product / std::sqrt(energy * signalEnergy);
    if (!best || normalised > best->correlation) best = Alignment{lag, normalised};
  }
  if (!best || best->correlation < least) return std::nullopt;
  return best;
}

}  // namespace sonavel::analysis
