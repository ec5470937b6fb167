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

// A place where the signal, followed through a recording, moves to another
// lag: from the signal's sample `at` on, it lies `shift` samples later in the
// recording (samples that were not sent came in between: a pause or a
// repeat) or, for a negative shift, earlier (that many samples of the signal
// never arrived).
struct AlignmentBreak {
  std::int64_t at = 0;
  std::int64_t shift = 0;
  bool operator==(const AlignmentBreak&) const = default;
};

// A stretch where the recording holds exact silence while the signal sounded
// loud and the recording sounds at both its ends: samples lost with time
// kept (a hole a server or device filled with zeros). From the signal's
// sample `at`, `length` samples.
struct AlignmentHole {
  std::int64_t at = 0;
  std::int64_t length = 0;
  bool operator==(const AlignmentHole&) const = default;
};

// What following a signal through a recording, piece by piece, found.
struct AlignmentTrack {
  std::vector<AlignmentBreak> breaks;
  std::vector<AlignmentHole> holes;
  // The signal's samples found in place: in a piece that lines up with the
  // recording where it was expected, or moved to by a break.
  std::int64_t checked = 0;
  // The signal's samples from its start to its first piece found, when
  // that piece came back sample for sample but one that sounds before it was
  // not found: a start the recording lost. 0 otherwise.
  std::int64_t lostStart = 0;
  // The signal's samples past the end of the recording, at the last lag.
  std::int64_t cutShort = 0;
  // Where the signal's first sample lies after the last break.
  std::int64_t lastOffset = 0;
};

// Follows `signal` through `recording` from `offset` (where Find placed it),
// one piece of kTrackPiece samples after the other. After a piece the
// recording gave back sample for sample, the next continues the track where
// it comes back as exactly; elsewhere, where it still lines up (a normalised
// correlation of at least 0.9 there, settled on the nearest peak, so that a
// path whose delay drifts is followed). A piece that does not is sought up
// to `reach` samples either way, and where it lines up closely (0.99) at
// another lag, that is a break, placed to the sample where the recording
// fits the two lags best. On a path that does not give back every sample, a
// move of up to 8 samples is taken as its delay changing (a resampler's near
// the edge of its band), not as a break. A piece found nowhere is
// not checked; a silent piece is checked where the recording is silent too.
AlignmentTrack TrackAlignment(std::span<const double> recording, std::span<const double> signal,
                              std::int64_t offset, std::int64_t reach);

inline constexpr std::int64_t kTrackPiece = 1024;

// AlignmentSignal(signal, recording.size()).Find(recording, least).
std::optional<Alignment> Align(std::span<const double> recording, std::span<const double> signal,
                               double least = 0.5);

}  // namespace sonavel::analysis
