#pragma once

// A signal that repeats after a whole number of samples, made from one
// period of its ideal values: the multitone, the intermodulation pairs, the
// tone bursts, the band-limited square and triangle, the maximum-length
// sequence and the polarity pulse (each in a file of its own gives its
// period).
//
// Sample m (from 1) of an N-sample signal is
//   round((peak · v[(m - 1) mod P]) · w(m)),
// v the period's P ideal values (|v| <= 1, computed in x87 extended
// precision), peak = gain · FullScaleOf(encoding), and w the fade's weight:
// sin²(π/2 · j/F) within F samples of either end (j = m - 1 at the start,
// N - m at the end), else exactly 1. The product is taken in extended
// precision and rounded once, as the tones are: to the nearest integer, ties
// to even, for the integer encodings; to the nearest float, ties to even, for
// float. So sample m is the same bytes however the stretch is asked for.

#include <cstdint>
#include <vector>

#include "signal/channel.h"
#include "signal/signal_buffer.h"
#include "signal/signal_format.h"

namespace sonavel {

class PeriodicSignal {
 public:
  // One period of ideal values (at least one, each within [-1, 1]), the gain
  // (GainOf: at most 1) and the encoding its rounded period is kept for.
  PeriodicSignal(std::vector<long double> period, long double gain, SampleEncoding encoding);

  std::int64_t Period() const { return static_cast<std::int64_t>(values_.size()); }
  const std::vector<long double>& Values() const { return values_; }
  long double Gain() const { return gain_; }
  SampleEncoding Encoding() const { return encoding_; }

  // Appends samples first .. first + count - 1 of the N-sample signal, cut
  // to 1..N, with `fadeFrames` (at most N/2) of fade at each end, as frames
  // of the buffer's format: the samples on `channel`, zeros on a silent one.
  // Throws Error("Cannot make <format> samples: ...") for a buffer of
  // another encoding or of a channel count not the channel's.
  void Append(std::int64_t first, std::int64_t count, std::int64_t n, std::int64_t fadeFrames,
              Channel channel, SignalBuffer& buffer) const;

 private:
  std::vector<long double> values_;
  long double gain_;
  SampleEncoding encoding_;
  long double peak_;
  // The period rounded, for the samples outside the fade.
  std::vector<std::int32_t> integers_;
  std::vector<float> floats_;
};

// The samples of a loop of whole periods nearest to n samples: at least one
// period, and no more than fit in 32 bits.
std::int64_t WholePeriodSamples(std::int64_t n, std::int64_t period);

// The largest |v| of a period, and its RMS: the crest factor is their ratio.
long double PeakOf(const std::vector<long double>& period);
long double RmsOf(const std::vector<long double>& period);

// Divides every value by the period's peak, so that it is 1; a period of
// zeros stays as it is.
void NormalisePeak(std::vector<long double>& period);

}  // namespace sonavel
