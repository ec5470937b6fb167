#include "signal/envelope.h"

#include <algorithm>

#include "signal/runtime_math.h"

namespace sonavel {
namespace {

// π/2, exactly half the FLDPI value.
constexpr long double kHalfPi = x87::kTwoPi / 4;

}  // namespace

EnvelopeStage::EnvelopeStage(const Envelope& envelope, std::int32_t sampleCount)
    : count_(sampleCount),
      fadeFrames_(envelope.FadeFrames > 0 ? envelope.FadeFrames : 0),
      oneOverFade_(envelope.FadeFrames > 0
                       ? x87::Reciprocal(static_cast<std::uint32_t>(envelope.FadeFrames))
                       : 0.0L) {}

EnvelopeStage::Run EnvelopeStage::RunFrom(std::int32_t m, std::int32_t last) const {
  const auto n = static_cast<std::int64_t>(count_);
  if (m <= fadeFrames_)
    return {static_cast<std::int32_t>(std::min<std::int64_t>(last, fadeFrames_)), true};
  if (m > n - fadeFrames_) return {last, true};
  return {static_cast<std::int32_t>(std::min<std::int64_t>(last, n - fadeFrames_)), false};
}

long double EnvelopeStage::Weight(std::int32_t m) const {
  const long double j = m <= fadeFrames_ ? m - 1.0L : count_ - m;
  if (j >= fadeFrames_) return 1.0L;
  const long double s = x87::Sin(j * kHalfPi * oneOverFade_);
  return s * s;
}

}  // namespace sonavel
