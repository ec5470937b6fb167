#include "analysis/tone_analysis.h"

#include <algorithm>
#include <cmath>

#include "analysis/line_spectrum.h"
#include "analysis/sine_fit.h"
#include "analysis/strongest_frequency.h"

namespace sonavel::analysis {

namespace {

// The fundamental's power over the rest's that makes a tone: 1 dB.
constexpr double kClearlyMore = 1.2589254117941673;
// The mean square of a full-scale sine.
constexpr double kFullScaleSquare = 0.5;

}  // namespace

std::optional<ToneMeasurement> MeasureTone(std::span<const double> x, double rate,
                                           const NoiseBand& band) {
  const std::optional<double> guess = StrongestFrequency(x);
  if (!guess) return std::nullopt;
  const std::optional<SineFit> fit = FitSine(x, *guess);
  if (!fit) return std::nullopt;
  const double amplitude = fit->Amplitude();
  const Residue residue = Remainder(x, *fit, kLastHarmonic);
  const double fundamentalSquare = 0.5 * amplitude * amplitude;
  // A steady tone holds most of the power, clearly more than all the rest; a
  // sweep, noise or a mixture of tones of about one level does not.
  if (!(fundamentalSquare > 0) || !(residue.meanSquare * kClearlyMore < fundamentalSquare))
    return std::nullopt;

  ToneMeasurement tone;
  tone.frequency = fit->frequency * rate;
  tone.amplitude = amplitude;
  if (!residue.harmonics.empty()) {
    double harmonicSquare = 0;
    for (const double h : residue.harmonics) harmonicSquare += 0.5 * h * h;
    tone.thd = std::sqrt(harmonicSquare / fundamentalSquare);
  }
  tone.noise = std::sqrt(residue.noiseMeanSquare);

  // The band: the noise from the spectrum of what the fit and its harmonics
  // leave, the harmonics added by their fitted amplitudes. A notch and the
  // band's ideal edges as analysers have them: the standard low-pass's
  // passband and stopband without its ripple or its transition.
  tone.band = band;
  tone.band.high = std::min(band.high, rate / 2);
  // What the fits leave at their own frequencies is the least-squares fits'
  // small bias from the other components, not noise: notched out.
  LineSpectrum left(Leftover(x, *fit, residue), rate);
  for (std::size_t h = 1; h <= residue.harmonics.size() + 1; ++h)
    left.Notch(static_cast<double>(h) * tone.frequency);
  const double noiseSquare = left.BandPower(tone.band.low, tone.band.high, band.weighting);
  double distortionSquare = 0;
  for (std::size_t h = 0; h < residue.harmonics.size(); ++h) {
    const double hz = static_cast<double>(h + 2) * tone.frequency;
    if (hz < tone.band.low || hz > tone.band.high) continue;
    const double gain = WeightingGain(band.weighting, hz);
    distortionSquare += 0.5 * residue.harmonics[h] * residue.harmonics[h] * gain * gain;
  }
  const double both = noiseSquare + distortionSquare;
  tone.bandNoise = std::sqrt(noiseSquare);
  tone.bandNoiseAndDistortion = std::sqrt(both);
  tone.thdPlusNoise = std::sqrt(both / fundamentalSquare);
  tone.snr = std::sqrt(kFullScaleSquare / noiseSquare);
  tone.sinad = std::sqrt((fundamentalSquare + both) / both);
  if (std::fabs(20 * std::log10(amplitude) - kDynamicRangeLevel) <= kDynamicRangeReach)
    tone.dynamicRange = std::sqrt(kFullScaleSquare / both);
  return tone;
}

}  // namespace sonavel::analysis
