#pragma once

// The impulse response of a recording of a sweep: the recording deconvolved
// by the sweep, by one transform of the whole recording, or in pieces, for a
// recording of any length in bounded memory, keeping the stretch around its
// peak.

#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sonavel::analysis {

struct ImpulseResponse {
  // The response at lags firstLag, firstLag + 1, ... (a lag of d: the
  // recording's sample t + d answers the sweep's sample t).
  std::vector<double> values;
  std::int64_t firstLag = 0;
  // The values are a whole circle of `values.size()` lags, and any lag is
  // taken round it; otherwise a lag outside them reads 0.
  bool circular = false;
  // Where the magnitude peaks, and the mean square of the response's noise.
  std::int64_t peakLag = 0;
  double noise = 0;

  double At(std::int64_t lag) const;
};

// The regularisation of the division, relative to the sweep's strongest bin:
// where the sweep has no energy the response is not amplified without bound.
inline constexpr double kRegularisation = 1e-10;

// The mean square of the noise of `values` (a whole response), from the
// median of their magnitudes: the decay, the harmonics and the peak are a
// small part of it and leave the median where the noise puts it.
double NoiseOf(std::span<const double> values);

// The inverse of a sweep as a filter, ready to deconvolve a recording piece
// by piece; one serves every channel of a recording.
class InverseSweep {
 public:
  explicit InverseSweep(std::span<const double> sweep);

  // Lags from -Reach() to Reach() - 1: the sweep's length or more.
  std::int64_t Reach() const { return reach_; }
  // The spectrum of the filter at twice its length.
  const std::vector<std::complex<double>>& Spectrum() const { return spectrum_; }

 private:
  std::int64_t reach_ = 0;
  std::vector<std::complex<double>> spectrum_;
};

// A recording deconvolved as it arrives, sample after sample, by overlap-save
// in pieces of twice the filter's reach: memory grows with the sweep's length
// and with what is kept around the peak, never with the recording's.
class PiecewiseDeconvolution {
 public:
  // Keeps the `before` lags ahead of the peak and the `after` after it.
  PiecewiseDeconvolution(std::shared_ptr<const InverseSweep> inverse, std::int64_t before,
                         std::int64_t after);

  void Add(double sample);

  // The response from lag -Reach() to the recording's length less one:
  // the stretch kept around its peak, and its noise over all of it.
  ImpulseResponse Finish();

 private:
  void Transform();
  void Take(std::int64_t lag, double value);

  std::shared_ptr<const InverseSweep> inverse_;
  std::int64_t before_, after_;
  std::int64_t added_ = 0;
  // The recording from lag_ - 2*reach to lag_ + 2*reach: a piece.
  std::vector<double> piece_;
  std::size_t filled_ = 0;
  std::int64_t lag_;    // the first lag the next piece gives
  std::int64_t limit_;  // no lag from here on is taken

  // The last lags taken, round a ring that holds a stretch around a peak.
  std::vector<double> ring_;
  std::int64_t taken_ = 0;  // lags taken, from the first
  std::int64_t firstLag_;
  double peak_ = -1;
  std::int64_t peakLag_ = 0;
  ImpulseResponse kept_;
  bool keptPeak_ = false;  // kept_ holds the stretch around peakLag_
  // Magnitudes counted in eighth octaves, for the median.
  std::vector<std::int64_t> histogram_;
};

}  // namespace sonavel::analysis
