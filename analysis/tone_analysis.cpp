#include "analysis/tone_analysis.h"

#include <cmath>

#include "analysis/sine_fit.h"
#include "analysis/strongest_frequency.h"

namespace sonavel::analysis {

namespace {

// The fundamental's power over the rest's that makes a tone: 1 dB.
constexpr double kClearlyMore = 1.2589254117941673;

}  // namespace

std::optional<ToneMeasurement> MeasureTone(std::span<const double> x, double rate) {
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
  tone.thdPlusNoise = std::sqrt(residue.meanSquare / fundamentalSquare);
  tone.noise = std::sqrt(residue.noiseMeanSquare);
  return tone;
}

}  // namespace sonavel::analysis
