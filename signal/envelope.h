#pragma once

// The envelope: the weight each sample of a signal is multiplied by, before
// its rounding, whatever its source. Today the raised-cosine fade at each
// end; a shape that repeats (a burst) is another term of Envelope, its weight
// in EnvelopeStage::Weight and its runs in RunFrom.

#include <cstdint>

namespace sonavel {

// The envelope's terms, as read from the window or the command line.
struct Envelope {
  // Samples of the raised-cosine fade at each end (0: none, the samples are
  // unchanged); at most half of the signal's samples.
  std::int64_t FadeFrames = 0;
  constexpr bool operator==(const Envelope&) const = default;
};

// The envelope of one signal of N samples, as the synthesis applies it: once,
// to each source's value before it is rounded.
class EnvelopeStage {
 public:
  EnvelopeStage(const Envelope& envelope, std::int32_t sampleCount);

  // A stretch of samples from some m to `last` over which the weight is 1
  // (`shaped` false: the source's samples pass unchanged) or is not.
  struct Run {
    std::int32_t last;
    bool shaped;
  };
  // The run that starts at sample m (1 <= m <= last <= N), ending at `last`
  // or where the envelope changes between weight 1 and not.
  Run RunFrom(std::int32_t m, std::int32_t last) const;

  // True for a sample whose weight may differ from 1.
  bool Shapes(std::int64_t m) const {
    return m <= fadeFrames_ || m > static_cast<std::int64_t>(count_) - fadeFrames_;
  }

  // The weight of sample m (1 <= m <= N). The fade over F samples at each
  // end: sin²(π/2 · j/F) with j = m - 1 at the start and j = N - m at the
  // end, so the first and last samples are 0; exactly 1 from m = F + 1 to
  // N - F. In x87 extended precision with the processor's sine.
  long double Weight(std::int32_t m) const;

 private:
  long double count_;        // N
  std::int64_t fadeFrames_;  // F
  long double oneOverFade_;  // 1/F
};

}  // namespace sonavel
