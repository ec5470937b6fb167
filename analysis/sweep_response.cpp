#include "analysis/sweep_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <future>
#include <numbers>

#include "analysis/impulse_response.h"
#include "analysis/real_fft.h"
#include "analysis/strongest_frequency.h"
#include "signal/error.h"

namespace sonavel::analysis {

namespace {

constexpr double kLowest = 20.0, kHighest = 20000.0, kReference = 1000.0;
constexpr int kBandsPerOctave = 24;
// Stretches the instantaneous frequency is read over, and how many.
constexpr std::size_t kStretch = 2048, kLongStretch = 8192;
constexpr std::size_t kStretches = 24;
// A stretch whose frequency is read holds at least this many cycles.
constexpr double kFewestCycles = 8;
// A sweep is found where the impulse response's peak stands this far above
// the RMS of the impulse response around it (50 ms before it to 250 ms
// after), in power: 20 dB. Deconvolved noise peaks some 13 dB over it, and
// another signal, spread by the deconvolution, less; a sweep's direct sound
// stands above it even in a reverberant room.
constexpr double kClearPeak = 100;
constexpr double kAroundBefore = 0.05, kAroundAfter = 0.25;  // seconds
// The impulse response's envelope is the mean square of pieces of 10 ms; it
// has met the noise at the first piece that stands less than 3 dB above the
// noise's.
constexpr double kEnvelopeSeconds = 0.01;
constexpr double kOverNoise = 2.0;
// A recording holds the sweep when at least this share of it lies within
// the recording where the peak places it.
constexpr double kLeastHeld = 0.9;
// Where the recording cuts the sweep, the cut rings through the octave
// beside it: the response stops that far inside.
constexpr double kCutMargin = 2.0;
// The windows' spectra are sampled on at least this many points.
constexpr double kFinePoints = 1 << 20;
// The transforms' own noise, in power relative to the peak's: single
// precision holds some 140 dB.
constexpr double kTransformFloor = 1e-14;
// The linear response's window tapers over its last quarter.
constexpr double kTaperShare = 0.25;

// A raised-cosine taper: 0 at `from`, 1 from `from` + `length` on.
double RisingEdge(double position, double from, double length) {
  if (position <= from) return 0;
  if (position >= from + length) return 1;
  return 0.5 - 0.5 * std::cos(std::numbers::pi * (position - from) / length);
}

// `ir` from `centre` - `before` to `centre` + `after`, tapered at both ends,
// from lag `first` on.
struct WindowedPiece {
  std::vector<double> values;
  std::int64_t first = 0;
};
WindowedPiece Windowed(const ImpulseResponse& ir, double centre, double before, double after) {
  WindowedPiece piece;
  piece.first = static_cast<std::int64_t>(std::floor(centre - before));
  const auto last = static_cast<std::int64_t>(std::ceil(centre + after));
  piece.values.assign(static_cast<std::size_t>(last - piece.first + 1), 0.0);
  for (std::int64_t i = piece.first; i <= last; ++i) {
    const double t = static_cast<double>(i);
    const double w = RisingEdge(t, centre - before, 0.5 * before) *
                     RisingEdge(-t, -(centre + after), kTaperShare * after);
    piece.values[static_cast<std::size_t>(i - piece.first)] = w * ir.At(i);
  }
  return piece;
}

// The piece's spectrum at `size` points (at least the piece's length: the
// piece's spectrum sampled every rate/size Hz); the transform pads it with
// zeros.
std::vector<std::complex<double>> WindowedSpectrum(const ImpulseResponse& ir, double centre,
                                                   double before, double after, std::size_t size) {
  return RealSpectrum(Windowed(ir, centre, before, after).values, size);
}

// The linear response's spectrum, and that of the same piece weighted by
// each lag's distance from `centre`: their ratio's real part is the group
// delay, in samples from `centre`.
struct LinearSpectra {
  std::vector<std::complex<double>> plain, timed;
  std::int64_t first = 0;
};
LinearSpectra LinearSpectraOf(const ImpulseResponse& ir, double centre, double before, double after,
                              std::size_t size) {
  WindowedPiece piece = Windowed(ir, centre, before, after);
  LinearSpectra spectra;
  spectra.first = piece.first;
  spectra.plain = RealSpectrum(piece.values, size);
  for (std::size_t i = 0; i < piece.values.size(); ++i)
    piece.values[i] *= static_cast<double>(piece.first) + static_cast<double>(i) - centre;
  spectra.timed = RealSpectrum(piece.values, size);
  return spectra;
}

// The bins of the band around `hz`, or the two that enclose it when it holds
// none, each with its weight.
std::vector<std::pair<std::size_t, double>> BandBins(std::size_t bins, double hz, double binHz) {
  const double half = std::exp2(0.5 / kBandsPerOctave);
  const auto low = static_cast<std::size_t>(std::ceil(hz / half / binHz));
  const auto high = std::min(static_cast<std::size_t>(std::floor(hz * half / binHz)), bins - 1);
  std::vector<std::pair<std::size_t, double>> band;
  if (high >= low) {
    for (std::size_t k = low; k <= high; ++k) band.emplace_back(k, 1.0);
    return band;
  }
  const double position = hz / binHz;
  const auto below = std::min(static_cast<std::size_t>(position), bins - 2);
  const double share = position - static_cast<double>(below);
  return {{below, 1 - share}, {below + 1, share}};
}

// The RMS magnitude of `spectrum` over the 1/24-octave band around `hz`,
// or between the bins that enclose `hz` when the band holds none.
double BandMagnitude(const std::vector<std::complex<double>>& spectrum, double hz, double binHz) {
  double power = 0, weights = 0;
  for (const auto& [k, weight] : BandBins(spectrum.size(), hz, binHz)) {
    power += weight * std::norm(spectrum[k]);
    weights += weight;
  }
  return std::sqrt(power / weights);
}

double Wrapped(double radians) {
  return radians - 2 * std::numbers::pi * std::ceil(radians / (2 * std::numbers::pi) - 0.5);
}

// The phase at `hz` and the group delay over its band, of the response whose
// peak lies at lag `centre`: the phase is read relative to the peak, where
// it turns slowly from bin to bin, between the two bins that enclose `hz`.
PhasePoint PhaseAt(const LinearSpectra& spectra, double centre, double hz, double binHz,
                   double rate) {
  const std::size_t size = 2 * (spectra.plain.size() - 1);
  const double fromFirst = centre - static_cast<double>(spectra.first);
  const auto atPeak = [&](std::size_t k) {
    return std::arg(spectra.plain[k] *
                    std::polar(1.0, 2 * std::numbers::pi * static_cast<double>(k) * fromFirst /
                                        static_cast<double>(size)));
  };
  const double position = hz / binHz;
  const auto below = std::min(static_cast<std::size_t>(position), spectra.plain.size() - 2);
  const double share = position - static_cast<double>(below);
  const double a = atPeak(below);
  const double relative = a + share * Wrapped(atPeak(below + 1) - a);
  const double radians = Wrapped(relative - 2 * std::numbers::pi * hz * centre / rate);
  double weighted = 0, power = 0;
  for (const auto& [k, weight] : BandBins(spectra.plain.size(), hz, binHz)) {
    weighted += weight * std::real(spectra.timed[k] * std::conj(spectra.plain[k]));
    power += weight * std::norm(spectra.plain[k]);
  }
  const double delay = centre + (power > 0 ? weighted / power : 0.0);
  // -180 degrees is told as 180.
  const double degrees = radians * 180 / std::numbers::pi;
  return {hz, degrees <= -180 ? degrees + 360 : degrees, 1000 * delay / rate};
}

// The band centres 1000 * 2^(i/24) from `low` to `high` Hz.
std::vector<double> BandCentres(double low, double high) {
  std::vector<double> centres;
  for (int i = static_cast<int>(std::ceil(kBandsPerOctave * std::log2(low / kReference)));; ++i) {
    const double hz = kReference * std::exp2(static_cast<double>(i) / kBandsPerOctave);
    if (hz > high) break;
    centres.push_back(hz);
  }
  return centres;
}

// The mean square of `ir` over `count` lags from `first`.
double MeanSquare(const ImpulseResponse& ir, std::int64_t first, std::int64_t count) {
  double sum = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const double v = ir.At(first + i);
    sum += v * v;
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// How far from its peak the envelope of the `tail` lags after it stands
// above `noise` before it first meets it.
std::int64_t DecayInto(const ImpulseResponse& ir, std::int64_t tail, double noise, double rate) {
  const std::int64_t piece =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(kEnvelopeSeconds * rate));
  std::int64_t from = 0;
  while (from + piece <= tail && MeanSquare(ir, ir.peakLag + from, piece) > kOverNoise * noise)
    from += piece;
  return from;
}

}  // namespace

SweepLaw ReadSweepLaw(std::span<const double> sweep, double rate, const std::string& name) {
  // ln f rises in a straight line with time: fitted over stretches between a
  // tenth and nine tenths of the sweep, where each stretch holds enough
  // cycles for its frequency to be read.
  const auto fail = [&]() { return Error(name + " is not a logarithmic sweep"); };
  const std::size_t stretch = sweep.size() >= 8 * kLongStretch ? kLongStretch : kStretch;
  if (sweep.size() < 4 * stretch) throw fail();
  // In a short sweep the first and last stretches would reach past its ends:
  // they are moved inside it, and their frequency read at their own middle.
  const double latest = static_cast<double>(sweep.size() - stretch);
  double st = 0, sf = 0, stt = 0, stf = 0;
  std::vector<std::pair<double, double>> points;
  for (std::size_t i = 0; i < kStretches; ++i) {
    const double wanted =
        (0.1 + 0.8 * static_cast<double>(i) / (kStretches - 1)) * static_cast<double>(sweep.size());
    const double half = 0.5 * static_cast<double>(stretch);
    const double start = std::floor(wanted) - half;
    const double from = std::clamp(start, 0.0, latest);
    const std::optional<double> f =
        StrongestFrequency(sweep.subspan(static_cast<std::size_t>(from), stretch));
    if (!f || *f * static_cast<double>(stretch) < kFewestCycles) continue;
    const double t = (from == start ? wanted : from + half) / rate;
    const double lnf = std::log(*f * rate);
    points.emplace_back(t, lnf);
    st += t, sf += lnf, stt += t * t, stf += t * lnf;
  }
  if (points.size() < kStretches / 2) throw fail();
  const double n = static_cast<double>(points.size());
  const double slope = (n * stf - st * sf) / (n * stt - st * st);
  const double intercept = (sf - slope * st) / n;
  for (const auto& [t, lnf] : points)
    if (std::fabs(lnf - intercept - slope * t) > 0.05) throw fail();
  // At least a third of an octave over the sweep.
  if (!(slope * static_cast<double>(sweep.size()) / rate > std::log(2.0) / 3)) throw fail();
  SweepLaw law;
  law.rateSeconds = 1 / slope;
  law.startHz = std::exp(intercept);
  law.endHz = std::exp(intercept + slope * static_cast<double>(sweep.size()) / rate);
  return law;
}

SweepSpectrum TakeSweepSpectrum(std::span<const double> sweep, std::size_t recordingLength) {
  // Long enough that the deconvolution does not wrap the recording onto
  // itself; the harmonics' responses, ahead of time zero, land at the end.
  SweepSpectrum spectrum;
  spectrum.size = FastSizeAtLeast(recordingLength + sweep.size());
  spectrum.bins = RealSpectrum(sweep, spectrum.size);
  for (const auto& v : spectrum.bins)
    spectrum.strongest = std::max(spectrum.strongest, std::norm(v));
  return spectrum;
}

std::optional<SweepResponse> MeasureSweepResponse(std::span<const double> recording,
                                                  std::span<const double> sweep,
                                                  const SweepLaw& law, double rate,
                                                  const SweepSpectrum* spectrum) {
  const std::size_t n = FastSizeAtLeast(recording.size() + sweep.size());
  std::optional<SweepSpectrum> taken;
  if (spectrum == nullptr || spectrum->size != n)
    spectrum = &taken.emplace(TakeSweepSpectrum(sweep, recording.size()));
  ImpulseResponse ir;
  {
    const std::vector<std::complex<double>> y = RealSpectrum(recording, n);
    const std::vector<std::complex<double>>& x = spectrum->bins;
    const double strongest = spectrum->strongest;
    std::vector<std::complex<double>> h(x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
      h[k] = y[k] * std::conj(x[k]) / (std::norm(x[k]) + kRegularisation * strongest);
    ir.values = RealSignal(h, n);
  }
  ir.circular = true;
  for (std::size_t i = 1; i < n; ++i)
    if (std::fabs(ir.values[i]) > std::fabs(ir.values[static_cast<std::size_t>(ir.peakLag)]))
      ir.peakLag = static_cast<std::int64_t>(i);
  ir.noise = NoiseOf(ir.values);
  return ResponseOfImpulse(ir, static_cast<std::int64_t>(recording.size()),
                           static_cast<std::int64_t>(sweep.size()), law, rate);
}

std::optional<SweepResponse> ResponseOfImpulse(const ImpulseResponse& ir,
                                               std::int64_t recordingLength,
                                               std::int64_t sweepLength, const SweepLaw& law,
                                               double rate) {
  // Lags that wrap round a circle of n, or none.
  const std::size_t n = ir.circular ? ir.values.size() : 0;
  const std::int64_t peak = ir.peakLag;
  // The peak, to a fraction of a sample.
  const double left = std::fabs(ir.At(peak - 1)), middle = std::fabs(ir.At(peak)),
               right = std::fabs(ir.At(peak + 1));
  const double curve = left - 2 * middle + right;
  double centre = static_cast<double>(peak) + (curve < 0 ? 0.5 * (left - right) / curve : 0.0);
  if (ir.circular && centre > static_cast<double>(n) / 2) centre -= static_cast<double>(n);
  const auto recordingSize = static_cast<double>(recordingLength);
  const auto sweepSize = static_cast<double>(sweepLength);
  // The sweep's samples the recording holds, placed where the peak says.
  const double heldFrom = std::max(0.0, -centre);
  const double heldTo = std::min(sweepSize, recordingSize - centre);
  if (!(heldTo > heldFrom)) return std::nullopt;
  if (heldTo - heldFrom < kLeastHeld * sweepSize) return std::nullopt;
  // A circle of n holds a quarter of it ahead of the peak and half after it.
  const auto bounded = [&](double seconds, std::size_t share) {
    const auto lags = static_cast<std::int64_t>(seconds * rate);
    return n > 0 ? std::min(static_cast<std::int64_t>(n / share), lags) : lags;
  };
  const std::int64_t aroundBefore = bounded(kAroundBefore, 4),
                     aroundAfter = bounded(kAroundAfter, 2);
  const double around = MeanSquare(ir, peak - aroundBefore, aroundBefore + 1 + aroundAfter);
  if (!(middle * middle > kClearPeak * around)) return std::nullopt;
  // The tail the recording holds after the peak, within what was kept of it.
  std::int64_t tailLength = static_cast<std::int64_t>(recordingSize - centre);
  if (!ir.circular)
    tailLength =
        std::min(tailLength, ir.firstLag + static_cast<std::int64_t>(ir.values.size()) - peak);
  // Digital silence has no noise of its own: the transforms' is the floor.
  const double noise = std::max(ir.noise, kTransformFloor * middle * middle);
  const std::int64_t decay = DecayInto(ir, tailLength, noise, rate);
  SweepResponse result;
  result.delayMs = 1000 * centre / rate;

  // Harmonic k lies L*ln(k) ahead; each window reaches halfway to its
  // neighbours.
  const double samplesL = law.rateSeconds * rate;
  const auto gap = [&](double k) { return samplesL * std::log(k); };
  const auto before = [&](int k) { return k == 1 ? 0.5 * gap(2) : 0.5 * (gap(k + 1) - gap(k)); };
  // The linear response reaches past the decay into the noise, its taper
  // beyond it, as far as the recording holds; and at least halfway to where
  // the 8th harmonic would lie a cycle later.
  const double halfwayTo8th = 0.5 * samplesL * std::log(8.0);
  const double shortest =
      ir.circular ? std::min(0.25 * static_cast<double>(n), halfwayTo8th) : halfwayTo8th;
  const double linearAfter = std::max(
      shortest,
      std::min(static_cast<double>(decay) / (1 - kTaperShare), static_cast<double>(tailLength)));
  result.windowMs = 1000 * linearAfter / rate;
  const auto after = [&](int k) { return k == 1 ? linearAfter : 0.5 * (gap(k) - gap(k - 1)); };
  // The windows' spectra, sampled at least eight times as finely as their
  // length resolves: the bands' averages at the low end, a bin or two wide,
  // stay within a few hundredths of a decibel of finer sampling.
  double longest = 0;
  for (int k = 1; k <= kHighestHarmonic; ++k) longest = std::max(longest, before(k) + after(k) + 2);
  // Windows of seconds are sampled at least twice as finely, and at least
  // as finely as 2^20 points would.
  const double points = std::min(8 * longest, std::max(2 * longest, kFinePoints));
  const std::size_t size = std::max(n, FastSizeAtLeast(static_cast<std::size_t>(points)));
  const double binHz = rate / static_cast<double>(size);
  // The windows' spectra do not depend on one another: the harmonics' are
  // taken beside the fundamental's.
  std::vector<std::future<std::vector<std::complex<double>>>> harmonics;
  for (int k = 2; k <= kHighestHarmonic; ++k)
    harmonics.push_back(std::async(std::launch::async, [&, k] {
      return WindowedSpectrum(ir, centre - gap(k), before(k), after(k), size);
    }));
  const LinearSpectra spectra = LinearSpectraOf(ir, centre, before(1), after(1), size);
  const std::vector<std::complex<double>>& linear = spectra.plain;
  // The frequencies the sweep passed while the recording ran, an octave
  // inside where the recording cuts it: a cut rings through the octave
  // beside it.
  const auto sweptAt = [&](double sample) { return law.startHz * std::exp(sample / samplesL); };
  const double low =
      std::max({kLowest, law.startHz * 1.02, heldFrom > 1 ? sweptAt(heldFrom) * kCutMargin : 0.0});
  const double high = std::min({kHighest, 0.5 * rate, law.endHz / 1.02,
                                heldTo < sweepSize - 1 ? sweptAt(heldTo) / kCutMargin : kHighest});
  if (!(high > low)) return std::nullopt;
  const bool hasReference = low <= kReference && kReference <= high;
  const double reference = hasReference ? BandMagnitude(linear, kReference, binHz) : 1.0;
  result.gainDb = 20 * std::log10(reference);
  for (const double hz : BandCentres(low, high)) {
    result.response.push_back({hz, 20 * std::log10(BandMagnitude(linear, hz, binHz) / reference)});
    result.phase.push_back(PhaseAt(spectra, centre, hz, binHz, rate));
  }

  for (int k = 2; k <= kHighestHarmonic; ++k) {
    const auto harmonic = harmonics[static_cast<std::size_t>(k - 2)].get();
    std::vector<ResponsePoint>& curve = result.harmonics.emplace_back();
    for (const double hz :
         BandCentres(low, std::min({kHighest, high, law.endHz / 1.02 / k, 0.5 * rate / k})))
      curve.push_back({hz, 20 * std::log10(BandMagnitude(harmonic, k * hz, binHz) /
                                           BandMagnitude(linear, hz, binHz))});
  }
  // The impulse response from the sweep's start (from the window's start
  // when the peak lies ahead of it) to the window's end.
  result.impulseFirstLag = std::lround(centre) < 0 ? spectra.first : 0;
  const auto impulseEnd = static_cast<std::int64_t>(std::ceil(centre + after(1)));
  for (std::int64_t lag = result.impulseFirstLag; lag <= impulseEnd; ++lag)
    result.impulse.push_back(ir.At(lag));
  return result;
}

}  // namespace sonavel::analysis
