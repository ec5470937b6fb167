#pragma once

// The power spectrum of a stretch of signal under a Kaiser window (beta 20:
// side lobes near -190 dB, far below the range of any recording), scaled so
// that a sine's main lobe holds its mean square and a white noise's bins sum
// to its mean square. A component is read as the power in its main lobe,
// whatever its frequency between the bins; a band as the power of its bins.

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/weighting.h"

namespace sonavel::analysis {

// The Kaiser window, for any signal; or none, for a signal periodic in the
// stretch's length: each of its components then lies in one bin, exactly,
// and what lies between is neither leakage nor window.
enum class SpectrumWindow { kKaiser, kSynchronous };

class LineSpectrum {
 public:
  // The spectrum of `x`, its mean removed, at `rate` Hz. kSynchronous takes
  // a stretch of an even length, and its bins are rate / x.size() apart.
  LineSpectrum(std::span<const double> x, double rate,
               SpectrumWindow window = SpectrumWindow::kKaiser);

  double Rate() const { return rate_; }
  // The width of a bin, in Hz.
  double BinHz() const { return binHz_; }
  // How far a component's main lobe reaches either side of it, in Hz (0
  // without a window).
  double LobeHz() const { return static_cast<double>(lobeBins_) * binHz_; }

  // The mean square of the component at `hz`: its main lobe's power (what
  // noise lies under the lobe counts with it).
  double LinePower(double hz) const;
  // The mean square of everything from `low` to `high` Hz, through
  // `weighting` (each bin's power by the square of its gain).
  double BandPower(double low, double high, Weighting weighting = Weighting::kNone) const;
  // The frequencies of the components whose main-lobe power lies within
  // `belowDb` of the strongest's, strongest first; each the largest bin
  // within a lobe either side, 20 dB above the floor around it (the median
  // bin of three lobes either side: noise and a sweep have no components),
  // placed between the bins by a parabola through the logarithms.
  std::vector<double> Peaks(double belowDb) const;

  // Takes the component at `hz` out as a notch would, and puts the noise
  // under it back: its main lobe's bins become the mean of the bins of a lobe
  // either side.
  void Notch(double hz);

 private:
  double rate_, binHz_;
  // The main lobe's half width, in bins, rounded up.
  std::size_t lobeBins_ = 0;
  bool synchronous_ = false;
  std::vector<double> power_;  // per bin, 0 to size/2
  double BinsPower(std::ptrdiff_t from, std::ptrdiff_t to) const;
  // The power a lobe at `bin` would hold of the floor around it.
  double Floor(std::size_t bin) const;
};

}  // namespace sonavel::analysis
