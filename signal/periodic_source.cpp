#include "signal/periodic_source.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "signal/error.h"
#include "signal/runtime_math.h"
#include "signal/signal_definition.h"

namespace sonavel {
namespace {

// The period rounded once for the signal's peak, copied out for the samples
// the envelope leaves as they are.
class PeriodicSamples final : public SourceSamples {
 public:
  PeriodicSamples(const SharedPeriod& period, long double peak, bool integer)
      : period_(period), refinement_(period.Refinement()), peak_(peak), integer_(integer) {
    const std::vector<long double>& v = period_.Values();
    // How far from a change of its rounding a quickly made sample must lie.
    const long double margin = refinement_ ? peak_ * refinement_->bound + peak_ * 0x1p-60L : 0.0L;
    if (integer_) {
      integers_.resize(v.size());
      for (std::size_t i = 0; i < v.size(); ++i) {
        const long double x = peak_ * v[i];
        long long rounded = x87::RoundToInteger(x);
        if (refinement_ && NearHalf(x, rounded, margin))
          rounded = x87::RoundToInteger(peak_ * refinement_->exact(static_cast<std::int64_t>(i)));
        integers_[i] = static_cast<std::int32_t>(rounded);
      }
    } else {
      floats_.resize(v.size());
      for (std::size_t i = 0; i < v.size(); ++i) {
        long double x = peak_ * v[i];
        if (refinement_ && NearFloatHalf(x, margin))
          x = peak_ * refinement_->exact(static_cast<std::int64_t>(i));
        floats_[i] = static_cast<float>(x + 0.0L);  // no negative zero
      }
    }
  }

  bool Concurrent() const override { return true; }

  std::int64_t Stored(std::int32_t first, std::int32_t last, StoredSamples& out, std::int32_t at,
                      std::int32_t*) override {
    const auto size = static_cast<std::int64_t>(period_.Values().size());
    std::int64_t index = (first - 1) % size;
    for (std::int32_t m = first; m <= last;) {
      const auto count =
          static_cast<std::int32_t>(std::min<std::int64_t>(last - m + 1, size - index));
      if (integer_)
        std::memcpy(&out.integers[at], &integers_[static_cast<std::size_t>(index)],
                    sizeof(std::int32_t) * static_cast<std::size_t>(count));
      else
        std::memcpy(&out.floats[at], &floats_[static_cast<std::size_t>(index)],
                    sizeof(float) * static_cast<std::size_t>(count));
      at += count;
      m += count;
      index = 0;
    }
    return 0;
  }

  void Values(std::int32_t first, std::int32_t last, long double* out, std::int32_t*) override {
    const std::vector<long double>& v = period_.Values();
    std::size_t index = static_cast<std::size_t>(first - 1) % v.size();
    for (std::int32_t m = first; m <= last; ++m) {
      *out++ =
          peak_ * (refinement_ ? refinement_->exact(static_cast<std::int64_t>(index)) : v[index]);
      if (++index == v.size()) index = 0;
    }
  }

 private:
  // True when x, rounded to `rounded`, lies within `margin` of a half-integer.
  static bool NearHalf(long double x, long long rounded, long double margin) {
    const long double below = x - static_cast<long double>(rounded);  // [-1/2, 1/2]
    return 0.5L - (below < 0 ? -below : below) <= margin;
  }
  // True when x lies within `margin` of the midpoint between two floats, or of 0.
  static bool NearFloatHalf(long double x, long double margin) {
    const float f = static_cast<float>(x);
    const long double magnitude = x < 0 ? -x : x;
    if (magnitude <= margin) return true;
    // The float next to f on x's side, by its bits (f is finite and not 0).
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const bool away = (static_cast<long double>(f) < x) == (f > 0);
    bits = away ? bits + 1 : bits - 1;
    float other;
    std::memcpy(&other, &bits, 4);
    const long double mid = (static_cast<long double>(f) + static_cast<long double>(other)) / 2;
    return (x - mid < 0 ? mid - x : x - mid) <= margin;
  }

 private:
  SharedPeriod period_;
  const PeriodRefinement* refinement_;
  long double peak_;
  bool integer_;
  std::vector<std::int32_t> integers_;
  std::vector<float> floats_;
};

const std::vector<long double> kNoValues;

}  // namespace

SharedPeriod::SharedPeriod() = default;
SharedPeriod::SharedPeriod(std::vector<long double> values)
    : values_(std::make_shared<const std::vector<long double>>(std::move(values))) {}
SharedPeriod::SharedPeriod(std::vector<long double> values, PeriodRefinement refinement)
    : values_(std::make_shared<const std::vector<long double>>(std::move(values))),
      refinement_(std::make_shared<const PeriodRefinement>(std::move(refinement))) {}
SharedPeriod::SharedPeriod(const SharedPeriod& other) = default;
SharedPeriod& SharedPeriod::operator=(const SharedPeriod& other) = default;
SharedPeriod::~SharedPeriod() = default;

const std::vector<long double>& SharedPeriod::Values() const {
  return values_ ? *values_ : kNoValues;
}

const PeriodRefinement* SharedPeriod::Refinement() const {
  return refinement_.get();
}

Waveform WaveformOf(const PeriodicSource&) {
  return WaveformAt(-1);
}

bool MakesSamples(const PeriodicSource& periodic) {
  return !periodic.Period.Values().empty();
}

void CheckSource(const PeriodicSource&, const SignalDefinition&, const SignalFormat&) {}

void CheckLevel(const PeriodicSource&, const SignalDefinition&, const SignalFormat&) {}

std::unique_ptr<SourceSamples> MakeSamples(const PeriodicSource& periodic,
                                           const SignalDefinition& signal,
                                           const SignalFormat& format, SynthesisPath) {
  return std::make_unique<PeriodicSamples>(periodic.Period,
                                           signal.Gain * FullScaleOf(format.encoding),
                                           format.encoding != SampleEncoding::kFloat32);
}

std::int64_t WholePeriodSamples(std::int64_t n, std::int64_t period) {
  const std::int64_t most = std::max<std::int64_t>(1, INT32_MAX / period);
  return std::clamp<std::int64_t>((n + period / 2) / period, 1, most) * period;
}

long double PeakOf(const std::vector<long double>& period) {
  long double peak = 0.0L;
  for (const long double v : period) peak = std::max(peak, v < 0 ? -v : v);
  return peak;
}

long double RmsOf(const std::vector<long double>& period) {
  long double sum = 0.0L;
  for (const long double v : period) sum += v * v;
  return period.empty() ? 0.0L : x87::Sqrt(sum / static_cast<long double>(period.size()));
}

void NormalisePeak(std::vector<long double>& period) {
  const long double peak = PeakOf(period);
  if (peak == 0.0L) return;
  for (long double& v : period) v /= peak;
}

}  // namespace sonavel
