#include "analysis/multitone.h"

#include <algorithm>
#include <cmath>

namespace sonavel::analysis {

namespace {

constexpr double kWithinDb = 20;

// Whether every one of `tones` (in order, from the lowest) lies on a
// multiple of the lowest: a tone and its harmonics.
bool Harmonic(const std::vector<double>& tones, double tolerance) {
  for (const double hz : tones) {
    const double multiple = hz / tones.front();
    if (std::fabs(multiple - std::round(multiple)) * tones.front() > tolerance) return false;
  }
  return true;
}

}  // namespace

std::optional<Multitone> MeasureMultitone(const LineSpectrum& spectrum) {
  std::vector<double> hz = spectrum.Peaks(kWithinDb);
  if (hz.size() < kFewestTones) return std::nullopt;
  std::sort(hz.begin(), hz.end());
  if (Harmonic(hz, spectrum.LobeHz())) return std::nullopt;
  Multitone multitone;
  double tones = 0, between = 0;
  for (std::size_t i = 0; i < hz.size(); ++i) {
    MultitoneTone tone;
    tone.hz = hz[i];
    const double power = spectrum.LinePower(hz[i]);
    tone.amplitude = std::sqrt(2 * power);
    tones += power;
    if (i + 1 < hz.size()) {
      // The bins past this tone's lobe and short of the next one's.
      const double gap = spectrum.BandPower(hz[i] + spectrum.LobeHz() + spectrum.BinHz(),
                                            hz[i + 1] - spectrum.LobeHz() - spectrum.BinHz());
      tone.between = std::sqrt(gap);
      between += gap;
    }
    multitone.tones.push_back(tone);
  }
  multitone.noiseAndDistortion = std::sqrt(between / tones);
  return multitone;
}

std::optional<Multitone> MeasureMultitone(std::span<const double> x, double rate,
                                          const LineSpectrum& spectrum) {
  std::optional<Multitone> best = MeasureMultitone(spectrum);
  if (!best) return std::nullopt;
  const std::size_t n = x.size();
  const auto perSecond = static_cast<std::size_t>(rate);
  std::size_t powerOfTwo = 1;
  while (2 * powerOfTwo <= n) powerOfTwo *= 2;
  const std::size_t wholeSeconds =
      rate == static_cast<double>(perSecond) && perSecond > 0 ? n / perSecond * perSecond : 0;
  for (const std::size_t length : {wholeSeconds, powerOfTwo}) {
    if (length < 2 * kFewestTones || length % 2 != 0) continue;
    const std::optional<Multitone> synchronous = MeasureMultitone(
        LineSpectrum(x.subspan((n - length) / 2, length), rate, SpectrumWindow::kSynchronous));
    if (synchronous && synchronous->tones.size() >= best->tones.size() &&
        synchronous->noiseAndDistortion < best->noiseAndDistortion)
      best = synchronous;
  }
  return best;
}

}  // namespace sonavel::analysis
