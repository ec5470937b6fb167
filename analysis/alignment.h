#pragma once

// Where a known signal lies in a recording of it.

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sonavel::analysis {

struct Alignment {
  std::int64_t offset = 0;  // the recording's sample that matches the signal's first
  // The normalised cross-correlation there: 1 for a copy at any gain.
  double correlation = 0;
};

// A signal made ready to be found in recordings: its energy, and its spectrum
// for recordings up to an expected length, taken once (ahead of the
// recording, when that is known). Holds `signal` by reference: it must outlive
// this.
class AlignmentSignal {
 public:
  AlignmentSignal(std::span<const double> signal, std::size_t longestRecording);

  // The lag at which `recording` holds the signal best, found by FFT
  // cross-correlation over every lag from 0 to the recording's end, and
  // settled sample by sample in double precision around the peak (so that a
  // steady tone is placed on its own period, not its neighbour's). None when
  // either is silent or nothing correlates at least `least`. A recording
  // longer than expected costs the signal's spectrum again.
  std::optional<Alignment> Find(std::span<const double> recording, double least = 0.5) const;

 private:
  std::span<const double> signal_;
  double energy_ = 0;
  std::size_t size_ = 0;  // of the transform `spectrum_` was taken at
  std::vector<std::complex<double>> spectrum_;
};

// AlignmentSignal(signal, recording.size()).Find(recording, least).
std::optional<Alignment> Align(std::span<const double> recording, std::span<const double> signal,
                               double least = 0.5);

}  // namespace sonavel::analysis
