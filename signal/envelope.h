#pragma once

// The envelope: the weight each sample of a signal is multiplied by, before
// its rounding, whatever its source. Today the raised-cosine fade at each
// end; a shape that repeats (a burst) is another term of Envelope, its weight
// in EnvelopeStage::Weight and its runs in RunFrom.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sonavel {

// A tone burst's window (tone_burst.h), in samples: sample m lies at
// j = (m - 1) mod Period of its repetition, and is weighted
// sin²(π·j·Turns/Span) for j < Frames (Hann's window, of exact whole-number
// turns: turn_sine.h), 0 after (the gap).
struct BurstWindow {
  std::int64_t Period = 1;
  std::int64_t Frames = 1;
  std::int64_t Turns = 0;
  std::int64_t Span = 1;
  constexpr bool operator==(const BurstWindow&) const = default;
};

// The envelope's terms, as read from the window or the command line.
struct Envelope {
  // Samples of the raised-cosine fade at each end (0: none, the samples are
  // unchanged); at most half of the signal's samples.
  std::int64_t FadeFrames = 0;
  // Bursts: every sample is weighted by the window; with a fade too, by the
  // fade's weight times the window's.
  std::optional<BurstWindow> Burst = std::nullopt;
  constexpr bool operator==(const Envelope&) const = default;
};

// The envelope of one signal of N samples, as the synthesis applies it: once,
// to each source's value before it is rounded.
class EnvelopeStage {
 public:
  // With `exactRationalWeights` (the encodings of the ideal rule,
  // ideal_sample.h) the fade's rational weights are exact: 1/4, 1/2 and 3/4
  // at j/F = 1/3, 1/2 and 2/3, so that a value weighed onto a tie goes to
  // even. Without it (16 bits) they are the processor's sine, as always.
  EnvelopeStage(const Envelope& envelope, std::int32_t sampleCount,
                bool exactRationalWeights = false);

  // A stretch of samples from some m to `last` over which the weight is 1
  // (`shaped` false: the source's samples pass unchanged) or is not.
  struct Run {
    std::int32_t last;
    bool shaped;
    // A shaped run whose weight is exactly 0 throughout (a burst's gap): its
    // samples are 0.
    bool silent = false;
  };
  // The run that starts at sample m (1 <= m <= last <= N), ending at `last`
  // or where the envelope changes between weight 1 and not.
  Run RunFrom(std::int32_t m, std::int32_t last) const;

  // True for a sample whose weight may differ from 1.
  bool Shapes(std::int64_t m) const {
    return burst_ || m <= fadeFrames_ || m > static_cast<std::int64_t>(count_) - fadeFrames_;
  }

  // The weight of sample m (1 <= m <= N). The fade over F samples at each
  // end: sin²(π/2 · j/F) with j = m - 1 at the start and j = N - m at the
  // end, so the first and last samples are 0; exactly 1 from m = F + 1 to
  // N - F. In x87 extended precision with the processor's sine (but for
  // the exact rational weights).
  // Times the burst's window, where there is one.
  long double Weight(std::int32_t m) const;
  // Weight(m) for m = first .. last into out[0..], stepping through the
  // burst's repetitions instead of finding each sample's place.
  void Weights(std::int32_t first, std::int32_t last, long double* out) const;

 private:
  long double FadeWeight(std::int32_t m) const;

  long double count_;        // N
  std::int64_t fadeFrames_;  // F
  long double oneOverFade_;  // 1/F
  bool exactRationalWeights_;
  std::optional<BurstWindow> burst_;
  // The window's weights over one burst, made once.
  std::shared_ptr<const std::vector<long double>> window_;
};

}  // namespace sonavel
