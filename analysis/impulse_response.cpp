#include "analysis/impulse_response.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/real_fft.h"

namespace sonavel::analysis {

namespace {

// The median magnitude of Gaussian noise is 0.6745 of its RMS.
constexpr double kMedianOfRms = 0.6745;
// The histogram's steps: eight to the octave, from 2^-1100.
constexpr int kStepsPerOctave = 8;
constexpr int kLowestOctave = -1100;
constexpr int kSteps = (1100 + 64) * kStepsPerOctave;

int StepOf(double magnitude) {
  if (!(magnitude > 0)) return 0;
  const double step = std::floor((std::log2(magnitude) - kLowestOctave) * kStepsPerOctave);
  return static_cast<int>(std::clamp(step, 0.0, static_cast<double>(kSteps - 1)));
}

}  // namespace

double ImpulseResponse::At(std::int64_t lag) const {
  const auto n = static_cast<std::int64_t>(values.size());
  std::int64_t i = lag - firstLag;
  if (circular)
    i = ((i % n) + n) % n;
  else if (i < 0 || i >= n)
    return 0;
  return values[static_cast<std::size_t>(i)];
}

double NoiseOf(std::span<const double> values) {
  if (values.empty()) return 0;
  std::vector<double> magnitudes(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) magnitudes[i] = std::fabs(values[i]);
  const auto median = magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() / 2);
  std::nth_element(magnitudes.begin(), median, magnitudes.end());
  const double rms = *median / kMedianOfRms;
  return rms * rms;
}

InverseSweep::InverseSweep(std::span<const double> sweep) {
  // The filter's own transform: the sweep's length on either side of lag 0,
  // where its time-reversed sweep lies, with room for the edges' ringing.
  const std::size_t size = FastSizeAtLeast(2 * sweep.size() + 2);
  const std::vector<std::complex<double>> x = RealSpectrum(sweep, size);
  double strongest = 0;
  for (const auto& v : x) strongest = std::max(strongest, std::norm(v));
  std::vector<std::complex<double>> g(x.size());
  for (std::size_t k = 0; k < x.size(); ++k)
    g[k] = std::conj(x[k]) / (std::norm(x[k]) + kRegularisation * strongest);
  const std::vector<double> filter = RealSignal(g, size);
  // Laid on a circle twice as long, lags -size/2 to size/2 - 1 round 0, so
  // that a piece of that length gives size lags free of wrapping.
  reach_ = static_cast<std::int64_t>(size / 2);
  std::vector<double> placed(2 * size, 0.0);
  for (std::size_t j = 0; j < size / 2; ++j) placed[j] = filter[j];
  for (std::size_t j = size / 2; j < size; ++j) placed[size + j] = filter[j];
  spectrum_ = RealSpectrum(placed, 2 * size);
}

PiecewiseDeconvolution::PiecewiseDeconvolution(std::shared_ptr<const InverseSweep> inverse,
                                               std::int64_t before, std::int64_t after)
    : inverse_(std::move(inverse)),
      before_(before),
      after_(after),
      piece_(static_cast<std::size_t>(4 * inverse_->Reach()), 0.0),
      lag_(-inverse_->Reach()),
      limit_(std::numeric_limits<std::int64_t>::max()),
      ring_(static_cast<std::size_t>(before + after + 1), 0.0),
      firstLag_(-inverse_->Reach()),
      histogram_(kSteps, 0) {
  // The piece begins 2*reach ahead of the recording: zeros.
  filled_ = static_cast<std::size_t>(2 * inverse_->Reach());
}

void PiecewiseDeconvolution::Add(double sample) {
  piece_[filled_++] = sample;
  ++added_;
  if (filled_ == piece_.size()) Transform();
}

void PiecewiseDeconvolution::Transform() {
  const std::size_t size = piece_.size();
  const auto reach = static_cast<std::size_t>(inverse_->Reach());
  std::vector<std::complex<double>> spectrum = RealSpectrum(piece_, size);
  const std::vector<std::complex<double>>& h = inverse_->Spectrum();
  for (std::size_t k = 0; k < spectrum.size(); ++k) spectrum[k] *= h[k];
  const std::vector<double> out = RealSignal(spectrum, size);
  // Output k, from reach to 3*reach, is the lag lag_ + k - reach: every tap
  // of the filter met the piece there without wrapping.
  for (std::size_t k = reach; k < 3 * reach; ++k) {
    const std::int64_t lag = lag_ + static_cast<std::int64_t>(k - reach);
    if (lag >= limit_) break;
    Take(lag, out[k]);
  }
  lag_ += static_cast<std::int64_t>(2 * reach);
  std::copy(piece_.begin() + static_cast<std::ptrdiff_t>(2 * reach), piece_.end(), piece_.begin());
  filled_ = 2 * reach;
}

void PiecewiseDeconvolution::Take(std::int64_t lag, double value) {
  const auto ringSize = static_cast<std::int64_t>(ring_.size());
  ring_[static_cast<std::size_t>(taken_ % ringSize)] = value;
  ++taken_;
  ++histogram_[static_cast<std::size_t>(StepOf(std::fabs(value)))];
  if (std::fabs(value) > peak_) {
    peak_ = std::fabs(value);
    peakLag_ = lag;
    keptPeak_ = false;
  }
  // The stretch around the peak is copied out of the ring once the ring holds
  // all of it (or at the end): a later, higher peak starts again.
  if (!keptPeak_ && lag == peakLag_ + after_) {
    const std::int64_t from = std::max(firstLag_, peakLag_ - before_);
    kept_.values.resize(static_cast<std::size_t>(lag - from + 1));
    for (std::int64_t l = from; l <= lag; ++l)
      kept_.values[static_cast<std::size_t>(l - from)] =
          ring_[static_cast<std::size_t>((l - firstLag_) % ringSize)];
    kept_.firstLag = from;
    kept_.peakLag = peakLag_;
    keptPeak_ = true;
  }
}

ImpulseResponse PiecewiseDeconvolution::Finish() {
  limit_ = added_;
  while (lag_ < limit_) {
    std::fill(piece_.begin() + static_cast<std::ptrdiff_t>(filled_), piece_.end(), 0.0);
    filled_ = piece_.size();
    Transform();
  }
  if (!keptPeak_ && taken_ > 0) {
    // The recording ended less than `after` lags past the peak.
    const std::int64_t last = firstLag_ + taken_ - 1;
    const auto ringSize = static_cast<std::int64_t>(ring_.size());
    const std::int64_t from = std::max(firstLag_, peakLag_ - before_);
    kept_.values.resize(static_cast<std::size_t>(last - from + 1));
    for (std::int64_t l = from; l <= last; ++l)
      kept_.values[static_cast<std::size_t>(l - from)] =
          ring_[static_cast<std::size_t>((l - firstLag_) % ringSize)];
    kept_.firstLag = from;
    kept_.peakLag = peakLag_;
  }
  // The median from the histogram, at the geometric middle of its step.
  std::int64_t count = 0;
  for (const std::int64_t c : histogram_) count += c;
  std::int64_t below = 0;
  for (std::size_t step = 0; step < histogram_.size(); ++step) {
    below += histogram_[step];
    if (2 * below > count) {
      const double magnitude =
          step == 0
              ? 0.0
              : std::exp2((static_cast<double>(step) + 0.5) / kStepsPerOctave + kLowestOctave);
      const double rms = magnitude / kMedianOfRms;
      kept_.noise = rms * rms;
      break;
    }
  }
  kept_.circular = false;
  std::vector<double>().swap(piece_);
  std::vector<double>().swap(ring_);
  return std::move(kept_);
}

}  // namespace sonavel::analysis
