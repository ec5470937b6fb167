#pragma once

// Least-squares fits of sines to a signal: the fundamental with its frequency
// (the four-parameter fit), then its harmonics at fixed frequencies. Time is
// counted from the middle of the signal, where the frequency's error moves
// the phase least.

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace sonavel::analysis {

struct SineFit {
  double frequency = 0;  // cycles per sample
  // x[i] is close to offset + cosine*cos(p) + sine*sin(p), p = 2*pi*frequency*(i - centre)
  double cosine = 0, sine = 0, offset = 0;
  double Amplitude() const;
};

// Refines `frequency` (cycles per sample, a guess within a fraction of a bin
// of `x`'s length) by Gauss-Newton steps of the four-parameter fit. None when
// the steps do not settle, or settle outside (0, 1/2).
std::optional<SineFit> FitSine(std::span<const double> x, double frequency);

// The least-squares fit of a sine of `frequency` (cycles per sample) and an
// offset to `x`; none when the system is singular.
std::optional<SineFit> FitAt(std::span<const double> x, double frequency);

struct Residue {
  // The mean square of what the fit leaves.
  double meanSquare = 0;
  // The amplitude of each harmonic 2, 3, ... below half the rate, fitted to
  // what the fundamental leaves.
  std::vector<double> harmonics;
  // Each of those harmonics as the fit's cos and sin amplitudes of its phase.
  std::vector<std::array<double, 2>> harmonicParts;
  // The mean square of what the fundamental and those harmonics leave.
  double noiseMeanSquare = 0;
};

// What `fit` leaves of `x`, and its harmonics up to `lastHarmonic`.
Residue Remainder(std::span<const double> x, const SineFit& fit, int lastHarmonic);

// What `fit`, its offset and the harmonics of `residue` leave of `x`, sample
// by sample.
std::vector<double> Leftover(std::span<const double> x, const SineFit& fit, const Residue& residue);

}  // namespace sonavel::analysis
