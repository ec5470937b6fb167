#include "analysis/alignment.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/real_fft.h"

namespace sonavel::analysis {
namespace {

// Lags either side of the FFT's peak settled exactly: more than a period of
// any tone above 350 Hz at 44.1 kHz, and of the peaks the FFT's single
// precision could swap.
constexpr std::int64_t kSettle = 128;
// Lags settled side by side: each sample of the signal is read once for all
// of them, and their sums do not wait on one another.
constexpr std::size_t kBlock = 8;  // as Products sums them

// The sums of recording[lag + i] * signal[i] over their overlap at lags
// `from` to `from` + kBlock - 1, each summed in the order of i.
std::array<double, kBlock> Products(std::span<const double> recording,
                                    std::span<const double> signal, std::int64_t from) {
  const auto n = static_cast<std::int64_t>(signal.size());
  const auto r = static_cast<std::int64_t>(recording.size());
  // Up to `common` every lag of the block overlaps; past it each ends on its own.
  const std::int64_t common =
      std::clamp<std::int64_t>(r - from - static_cast<std::int64_t>(kBlock - 1), 0, n);
  // Eight sums of their own, so that they stay in registers.
  double p0 = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, p6 = 0, p7 = 0;
  const double* v = recording.data() + from;
  const double* x = signal.data();
  for (std::int64_t i = 0; i < common; ++i, ++v) {
    const double s = x[i];
    p0 += v[0] * s, p1 += v[1] * s, p2 += v[2] * s, p3 += v[3] * s;
    p4 += v[4] * s, p5 += v[5] * s, p6 += v[6] * s, p7 += v[7] * s;
  }
  std::array<double, kBlock> product = {p0, p1, p2, p3, p4, p5, p6, p7};
  for (std::size_t j = 0; j < kBlock; ++j)
    for (std::int64_t i = common; i < n && from + static_cast<std::int64_t>(j) + i < r; ++i)
      product[j] +=
          recording[static_cast<std::size_t>(from + i) + j] * signal[static_cast<std::size_t>(i)];
  return product;
}

// The recording's energy over its overlap with `n` samples from `lag` on.
double Energy(std::span<const double> recording, std::size_t n, std::size_t lag) {
  double energy = 0;
  for (std::size_t i = lag; i < lag + n && i < recording.size(); ++i)
    energy += recording[i] * recording[i];
  return energy;
}

}  // namespace

AlignmentSignal::AlignmentSignal(std::span<const double> signal, std::size_t longestRecording)
    : signal_(signal) {
  for (const double v : signal) energy_ += v * v;
  if (signal.empty() || !(energy_ > 0)) return;
  size_ = FastSizeAtLeast(longestRecording + signal.size());
  spectrum_ = RealSpectrum(signal, size_);
}

std::optional<Alignment> AlignmentSignal::Find(std::span<const double> recording,
                                               double least) const {
  if (recording.empty() || signal_.empty() || !(energy_ > 0)) return std::nullopt;

  // Any transform at least as long as both keeps the lags from wrapping.
  const bool prepared = recording.size() + signal_.size() <= size_;
  const std::size_t size = prepared ? size_ : FastSizeAtLeast(recording.size() + signal_.size());
  std::vector<std::complex<double>> spectrum = RealSpectrum(recording, size);
  const std::vector<std::complex<double>> reference =
      prepared ? std::vector<std::complex<double>>() : RealSpectrum(signal_, size);
  const std::vector<std::complex<double>>& signalSpectrum = prepared ? spectrum_ : reference;
  for (std::size_t k = 0; k < spectrum.size(); ++k) spectrum[k] *= std::conj(signalSpectrum[k]);
  const std::vector<double> correlation = RealSignal(spectrum, size);

  std::int64_t peak = 0;
  for (std::size_t lag = 1; lag < recording.size(); ++lag)
    if (correlation[lag] > correlation[static_cast<std::size_t>(peak)])
      peak = static_cast<std::int64_t>(lag);

  std::optional<Alignment> best;
  const auto last = static_cast<std::int64_t>(recording.size()) - 1;
  const std::int64_t first = std::max<std::int64_t>(0, peak - kSettle);
  const std::int64_t end = std::min(last, peak + kSettle);
  // The recording's energy over each overlap slides along with the lag.
  const std::size_t n = signal_.size();
  double energy = Energy(recording, n, static_cast<std::size_t>(first));
  for (std::int64_t from = first; from <= end; from += kBlock) {
    const std::array<double, kBlock> products = Products(recording, signal_, from);
    for (std::size_t j = 0; j < kBlock && from + static_cast<std::int64_t>(j) <= end; ++j) {
      const auto lag = static_cast<std::size_t>(from) + j;
      if (lag > static_cast<std::size_t>(first)) {
        energy -= recording[lag - 1] * recording[lag - 1];
        if (lag - 1 + n < recording.size())
          energy += recording[lag - 1 + n] * recording[lag - 1 + n];
      }
      if (!(energy > 0)) continue;
      const double normalised = products[j] / std::sqrt(energy * energy_);
      if (!best || normalised > best->correlation)
        best = Alignment{static_cast<std::int64_t>(lag), normalised};
    }
  }
  if (!best || best->correlation < least) return std::nullopt;
  return best;
}

namespace {

// A piece that correlates this well where the track expects it continues it;
// one sought elsewhere must correlate this closely to be taken as found.
constexpr double kContinues = 0.9;
constexpr double kFound = 0.99;
// Below this energy per sample (-80 dBFS RMS) a piece of the signal is
// silence, and a piece of the recording below kQuiet (-60 dBFS) is taken as
// silence coming back.
constexpr double kSilent = 1e-8;
// On a path that does not give back every sample, a lag that moves by this
// many samples or fewer is the path's delay changing, as a resampler's or a
// filter's does near the edge of its band, not a gap.
constexpr std::int64_t kDrift = 8;
// A piece not where it was expected is sought together with this many
// pieces' worth of what follows.
constexpr std::int64_t kSoughtPieces = 4;
constexpr double kQuiet = 1e-6;

// The normalised correlation of `piece` with the recording from `at` on; -2
// where the piece does not lie wholly inside the recording, 0 where either is
// silent.
double Correlation(std::span<const double> recording, std::span<const double> piece,
                   std::int64_t at) {
  if (at < 0 || at + std::ssize(piece) > std::ssize(recording)) return -2;
  double product = 0, recorded = 0, sent = 0;
  const double* r = recording.data() + at;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    product += r[i] * piece[i];
    recorded += r[i] * r[i];
    sent += piece[i] * piece[i];
  }
  if (!(recorded > 0) || !(sent > 0)) return 0;
  return product / std::sqrt(recorded * sent);
}

struct Placed {
  std::int64_t lag = 0;
  double correlation = -2;
};

// From `lag`, steps to the neighbouring lags while they correlate better: the
// top of the peak the track is on.
Placed Climb(std::span<const double> recording, std::span<const double> piece, std::int64_t start,
             std::int64_t lag, std::int64_t reach) {
  Placed at{lag, Correlation(recording, piece, start + lag)};
  for (const std::int64_t step : {-1, 1}) {
    for (std::int64_t moved = 0; moved < reach; ++moved) {
      const double next = Correlation(recording, piece, start + at.lag + step);
      if (!(next > at.correlation)) break;
      at = {at.lag + step, next};
    }
  }
  return at;
}

// The lag within `reach` of `lag` at which the piece correlates best, by FFT
// cross-correlation, settled exactly: of peaks that correlate alike (a steady
// tone's periods) the nearest.
Placed Seek(std::span<const double> recording, std::span<const double> piece, std::int64_t start,
            std::int64_t lag, std::int64_t reach) {
  const auto n = std::ssize(piece);
  const std::int64_t from = std::max<std::int64_t>(0, start + lag - reach);
  const std::int64_t to = std::min<std::int64_t>(std::ssize(recording), start + lag + n + reach);
  if (to - from < n) return {};
  const std::span<const double> stretch =
      recording.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  const std::size_t size = FastSizeAtLeast(stretch.size() + piece.size());
  std::vector<std::complex<double>> spectrum = RealSpectrum(stretch, size);
  const std::vector<std::complex<double>> sent = RealSpectrum(piece, size);
  for (std::size_t k = 0; k < spectrum.size(); ++k) spectrum[k] *= std::conj(sent[k]);
  const std::vector<double> products = RealSignal(spectrum, size);
  double energy = 0;
  for (const double v : piece) energy += v * v;
  // The recording's energy under the piece at each lag, sliding along.
  const std::int64_t lags = to - from - n + 1;
  std::vector<double> normalised(static_cast<std::size_t>(lags));
  double window = 0;
  for (std::int64_t i = 0; i < n; ++i)
    window += stretch[static_cast<std::size_t>(i)] * stretch[static_cast<std::size_t>(i)];
  double best = -2;
  for (std::int64_t l = 0; l < lags; ++l) {
    if (l > 0) {
      const double gone = stretch[static_cast<std::size_t>(l - 1)];
      const double come = stretch[static_cast<std::size_t>(l + n - 1)];
      window += come * come - gone * gone;
    }
    const double c =
        window > 0 ? products[static_cast<std::size_t>(l)] / std::sqrt(window * energy) : 0;
    normalised[static_cast<std::size_t>(l)] = c;
    best = std::max(best, c);
  }
  // The tops within the FFT's precision of the best, each settled exactly.
  Placed found;
  for (std::int64_t l = 0; l < lags; ++l) {
    const double c = normalised[static_cast<std::size_t>(l)];
    if (c < best - 1e-3) continue;
    if (l > 0 && normalised[static_cast<std::size_t>(l - 1)] > c) continue;
    if (l + 1 < lags && normalised[static_cast<std::size_t>(l + 1)] > c) continue;
    const Placed top = Climb(recording, piece, start, from + l - start, 2);
    const bool better = top.correlation > found.correlation + 1e-9;
    const bool alike = std::abs(top.correlation - found.correlation) <= 1e-9;
    if (better || (alike && std::abs(top.lag - lag) < std::abs(found.lag - lag))) found = top;
  }
  return found;
}

// True when the recording from `at` on holds `piece` sample for sample.
bool Equal(std::span<const double> recording, std::span<const double> piece, std::int64_t at) {
  return at >= 0 && at + std::ssize(piece) <= std::ssize(recording) &&
         std::equal(piece.begin(), piece.end(), recording.begin() + at);
}

// A hole is at least this many zeros, where the signal reaches kHoleSignal
// and the recording kHoleEdge on both sides: a path that merely scales the
// signal down or filters it never rounds that much to a run of zeros.
constexpr std::int64_t kHoleRun = 8;
constexpr double kHoleSignal = 0.01;
constexpr double kHoleEdge = 1.0 / 512;

// The holes in the recording of the signal's samples from `start` to `end`
// at `lag`.
void FindHoles(std::span<const double> recording, std::span<const double> signal,
               std::int64_t start, std::int64_t end, std::int64_t lag,
               std::vector<AlignmentHole>& holes) {
  const auto r = [&](std::int64_t i) {
    const std::int64_t j = i + lag;
    return j >= 0 && j < std::ssize(recording) ? recording[static_cast<std::size_t>(j)] : 0.0;
  };
  for (std::int64_t i = start; i < end;) {
    if (r(i) != 0) {
      ++i;
      continue;
    }
    // A run that goes on past `end` is looked at whole, here: the next
    // piece starts inside it, with no sound before.
    std::int64_t stop = i;
    double loudest = 0;
    for (; stop < std::ssize(signal) && r(stop) == 0; ++stop)
      loudest = std::max(loudest, std::abs(signal[static_cast<std::size_t>(stop)]));
    if (stop - i >= kHoleRun && loudest >= kHoleSignal && std::abs(r(i - 1)) >= kHoleEdge &&
        std::abs(r(stop)) >= kHoleEdge)
      holes.push_back({i, stop - i});
    i = stop;
  }
}

double Square(double v) {
  return v * v;
}

// The first of the signal's samples that lies at `after` rather than at
// `before`, between `from` (where the track last held at `before`) and `to`
// (the end of the piece found at `after`): where the recording fits the two
// lags best, with the signal at the gain of that piece. Where samples were
// lost (`after` < `before`), those in between fit neither and are left out.
std::int64_t PlaceBreak(std::span<const double> recording, std::span<const double> signal,
                        std::int64_t from, std::int64_t to, std::int64_t before, std::int64_t after,
                        double gain) {
  const std::int64_t lost = std::max<std::int64_t>(0, before - after);
  const auto misfit = [&](std::int64_t i, std::int64_t lag) {
    const double sent = gain * signal[static_cast<std::size_t>(i)];
    const std::int64_t j = i + lag;
    if (j < 0 || j >= std::ssize(recording)) return Square(sent) + 1;
    return Square(recording[static_cast<std::size_t>(j)] - sent);
  };
  // cost(p): the misfit at `before` of the samples up to p, and at `after`
  // of those from p + lost on.
  std::vector<double> head(static_cast<std::size_t>(to - from + 1), 0),
      tail(static_cast<std::size_t>(to - from + 1), 0);
  for (std::int64_t i = from; i < to; ++i)
    head[static_cast<std::size_t>(i - from + 1)] =
        head[static_cast<std::size_t>(i - from)] + misfit(i, before);
  for (std::int64_t i = to - 1; i >= from; --i)
    tail[static_cast<std::size_t>(i - from)] =
        tail[static_cast<std::size_t>(i - from + 1)] + misfit(i, after);
  const auto cost = [&](std::int64_t p) {
    return head[static_cast<std::size_t>(p - from)] +
           tail[static_cast<std::size_t>(p + lost - from)];
  };
  double least = -1;
  for (std::int64_t p = from; p + lost <= to; ++p)
    if (least < 0 || cost(p) < least) least = cost(p);
  // A repeat of what came just before fits both lags alike over its length:
  // it is placed where the samples start again, as they were not sent there.
  std::int64_t place = from;
  for (std::int64_t p = from; p + lost <= to; ++p)
    if (cost(p) <= least * (1 + 1e-9) + 1e-300) place = p;
  return place;
}

}  // namespace

AlignmentTrack TrackAlignment(std::span<const double> recording, std::span<const double> signal,
                              std::int64_t offset, std::int64_t reach) {
  AlignmentTrack track;
  const auto length = std::ssize(signal);
  std::int64_t lag = offset;
  // The piece the track last held in, once it has held in one.
  std::optional<std::int64_t> held;
  bool heldExact = false;  // that piece came back sample for sample
  bool unfoundSound = false;
  for (std::int64_t start = 0; start < length; start += kTrackPiece) {
    const std::int64_t n = std::min(kTrackPiece, length - start);
    if (start + lag + n > std::ssize(recording)) {
      track.cutShort = length - std::max<std::int64_t>(start, std::ssize(recording) - lag);
      break;
    }
    const std::span<const double> piece =
        signal.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(n));
    double energy = 0;
    for (const double v : piece) energy += v * v;
    if (energy < kSilent * static_cast<double>(n)) {
      double recorded = 0;
      for (std::int64_t i = 0; i < n && start + lag + i >= 0; ++i)
        recorded += Square(recording[static_cast<std::size_t>(start + lag + i)]);
      if (recorded < kQuiet * static_cast<double>(n)) track.checked += n;
      continue;
    }
    // Where the path has given back the last piece sample for sample, the
    // next is in place only as exactly. Elsewhere a piece that still lines
    // up where expected is followed up its peak (climbing from a trough
    // would cross to a steady tone's next period).
    Placed at{lag, Correlation(recording, piece, start + lag)};
    const bool exactSoFar = held && heldExact;
    const bool inPlace =
        exactSoFar ? Equal(recording, piece, start + lag) : at.correlation >= kContinues;
    if (inPlace) {
      if (!exactSoFar) at = Climb(recording, piece, start, lag, reach);
    } else {
      // Sought with what follows the piece too: a steady stretch of the
      // signal correlates alike a period away, which a longer one tells
      // apart; and a piece that holds the break itself is not found.
      const std::int64_t sought = std::min(kSoughtPieces * kTrackPiece, length - start);
      at = Seek(recording,
                signal.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(sought)),
                start, lag, reach);
      if (at.correlation < kFound) {
        // Not found, perhaps because a hole takes much of it.
        FindHoles(recording, signal, start, start + n, lag, track.holes);
        unfoundSound = true;
        continue;
      }
    }
    if (!held) {
      // Where the path gives back every sample as sent, a start not found is
      // a start lost; elsewhere the path may change the signal's first
      // stretch too much to find it (a sweep's low end through a highpass).
      if (unfoundSound && Equal(recording, piece, start + at.lag)) track.lostStart = start;
    } else if (!inPlace && at.lag != lag && (exactSoFar || std::abs(at.lag - lag) > kDrift)) {
      double product = 0;
      for (std::int64_t i = 0; i < n; ++i)
        product += recording[static_cast<std::size_t>(start + at.lag + i)] *
                   piece[static_cast<std::size_t>(i)];
      track.breaks.push_back(
          {PlaceBreak(recording, signal, *held, start + n, lag, at.lag, product / energy),
           at.lag - lag});
    }
    lag = at.lag;
    held = start;
    heldExact = Equal(recording, piece, start + lag);
    FindHoles(recording, signal, start, start + n, lag, track.holes);
    track.checked += n;
  }
  track.lastOffset = lag;
  return track;
}

std::optional<Alignment> Align(std::span<const double> recording, std::span<const double> signal,
                               double least) {
  return AlignmentSignal(signal, recording.size()).Find(recording, least);
}

}  // namespace sonavel::analysis
