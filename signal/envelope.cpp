#include "signal/envelope.h"

#include <algorithm>

#include "signal/runtime_math.h"
#include "signal/turn_sine.h"

namespace sonavel {
namespace {

// π/2, exactly half the FLDPI value.
constexpr long double kHalfPi = x87::kTwoPi / 4;

}  // namespace

EnvelopeStage::EnvelopeStage(const Envelope& envelope, std::int32_t sampleCount,
                             bool exactRationalWeights)
    : count_(sampleCount),
      fadeFrames_(envelope.FadeFrames > 0 ? envelope.FadeFrames : 0),
      oneOverFade_(envelope.FadeFrames > 0
                       ? x87::Reciprocal(static_cast<std::uint32_t>(envelope.FadeFrames))
                       : 0.0L),
      exactRationalWeights_(exactRationalWeights),
      burst_(envelope.Burst) {
  if (!burst_) return;
  auto window =
      std::make_shared<std::vector<long double>>(static_cast<std::size_t>(burst_->Frames));
  for (std::int64_t j = 0; j < burst_->Frames; ++j)
    (*window)[static_cast<std::size_t>(j)] = HannOfTurns(j * burst_->Turns, burst_->Span);
  window_ = std::move(window);
}

EnvelopeStage::Run EnvelopeStage::RunFrom(std::int32_t m, std::int32_t last) const {
  const auto n = static_cast<std::int64_t>(count_);
  if (burst_) {
    const std::int64_t j = (m - 1) % burst_->Period;
    if (j < burst_->Frames)
      return {static_cast<std::int32_t>(std::min<std::int64_t>(last, m + burst_->Frames - j - 1)),
              true};
    return {static_cast<std::int32_t>(std::min<std::int64_t>(last, m + burst_->Period - j - 1)),
            true, true};
  }
  if (m <= fadeFrames_)
    return {static_cast<std::int32_t>(std::min<std::int64_t>(last, fadeFrames_)), true};
  if (m > n - fadeFrames_) return {last, true};
  return {static_cast<std::int32_t>(std::min<std::int64_t>(last, n - fadeFrames_)), false};
}

long double EnvelopeStage::Weight(std::int32_t m) const {
  if (!burst_) return FadeWeight(m);
  const std::int64_t j = (m - 1) % burst_->Period;
  if (j >= burst_->Frames) return 0.0L;
  const long double window = (*window_)[static_cast<std::size_t>(j)];
  const long double fade = FadeWeight(m);
  return fade == 1.0L ? window : fade * window;
}

void EnvelopeStage::Weights(std::int32_t first, std::int32_t last, long double* out) const {
  if (!burst_) {
    for (std::int32_t m = first; m <= last; ++m) *out++ = FadeWeight(m);
    return;
  }
  std::int64_t j = (first - 1) % burst_->Period;
  const std::vector<long double>& window = *window_;
  for (std::int32_t m = first; m <= last; ++m) {
    if (j >= burst_->Frames) {
      *out++ = 0.0L;
    } else {
      const long double fade = FadeWeight(m);
      const long double w = window[static_cast<std::size_t>(j)];
      *out++ = fade == 1.0L ? w : fade * w;
    }
    if (++j == burst_->Period) j = 0;
  }
}

long double EnvelopeStage::FadeWeight(std::int32_t m) const {
  const long double j = m <= fadeFrames_ ? m - 1.0L : count_ - m;
  if (j >= fadeFrames_) return 1.0L;
  if (exactRationalWeights_) {
    const auto whole = static_cast<std::int64_t>(j);
    if (2 * whole == fadeFrames_) return 0.5L;
    if (3 * whole == fadeFrames_) return 0.25L;
    if (3 * whole == 2 * fadeFrames_) return 0.75L;
  }
  const long double s = x87::Sin(j * kHalfPi * oneOverFade_);
  return s * s;
}

}  // namespace sonavel
