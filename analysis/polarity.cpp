#include "analysis/polarity.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "analysis/real_fft.h"
#include "signal/polarity_pulse.h"

namespace sonavel::analysis {
namespace {

constexpr double kLeastCoefficient = 0.5;
constexpr double kLeastMargin = 1.5;

}  // namespace

PolarityOutcome ReadPolarity(std::span<const double> samples, int rate) {
  if (PolarityLobeSamples(rate) < 2) return {};
  const auto limit = static_cast<std::size_t>(kPolaritySeconds * rate);
  const std::span<const double> x = samples.first(std::min(samples.size(), limit));
  std::vector<double> pulse;
  for (const long double v : PolarityPulseShape(rate)) pulse.push_back(static_cast<double>(v));
  if (x.size() < pulse.size()) return {};

  // c[d] = Σ pulse[j]·x[d + j], by the spectra: X·conj(P).
  const std::size_t size = FastSizeAtLeast(x.size() + pulse.size());
  std::vector<std::complex<double>> spectrum = RealSpectrum(x, size);
  const std::vector<std::complex<double>> p = RealSpectrum(pulse, size);
  for (std::size_t k = 0; k < spectrum.size(); ++k) spectrum[k] *= std::conj(p[k]);
  const std::vector<double> c = RealSignal(spectrum, size);
  const std::size_t lags = x.size() - pulse.size() + 1;
  const auto [low, high] = std::minmax_element(c.begin(), c.begin() + static_cast<long>(lags));
  const bool inverted = -*low > *high;
  const double strongest = inverted ? -*low : *high;
  const double other = inverted ? std::max(*high, 0.0) : std::max(-*low, 0.0);
  if (!(strongest > 0)) return {};

  // The first pulse: the first peak within 10 % of the strongest (the
  // pulses of a steady path are alike, and the strongest among them is any).
  const double sign = inverted ? -1 : 1;
  std::size_t at = 0;
  while (sign * c[at] < 0.9 * strongest) ++at;
  for (std::size_t d = at; d < std::min(lags, at + pulse.size()); ++d)
    if (sign * c[d] > sign * c[at]) at = d;
  // The correlation coefficient there.
  double energy = 0;
  double pulseEnergy = 0;
  for (std::size_t j = 0; j < pulse.size(); ++j) {
    energy += x[at + j] * x[at + j];
    pulseEnergy += pulse[j] * pulse[j];
  }
  if (strongest < kLeastCoefficient * std::sqrt(energy * pulseEnergy)) return {};
  const double margin = other > 0 ? strongest / other : HUGE_VAL;
  if (margin < kLeastMargin) return {std::nullopt, true};
  return {PolarityReading{inverted, 1000.0 * static_cast<double>(at) / rate, margin}, false};
}

std::vector<PolarityOutcome> ReadFilePolarity(const std::string& path,
                                              const std::optional<RawFormat>& raw) {
  SoundFileReader reader(path, raw);
  const int channels = reader.Format().channels;
  const int rate = reader.Format().rate;
  const auto frames = static_cast<std::size_t>(kPolaritySeconds * rate);
  std::vector<std::vector<double>> samples(static_cast<std::size_t>(channels));
  std::vector<double> block(static_cast<std::size_t>(channels) * 8192);
  while (samples[0].size() < frames) {
    const std::int64_t read = reader.Read(block);
    if (read == 0) break;
    for (std::int64_t i = 0; i < read; ++i)
      for (int c = 0; c < channels; ++c)
        samples[static_cast<std::size_t>(c)].push_back(
            block[static_cast<std::size_t>(i * channels + c)]);
  }
  std::vector<PolarityOutcome> outcomes;
  for (const std::vector<double>& channel : samples)
    outcomes.push_back(ReadPolarity(channel, rate));
  return outcomes;
}

}  // namespace sonavel::analysis
