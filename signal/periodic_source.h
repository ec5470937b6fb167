#pragma once

// The periodic signals as a source (source_samples.h): a signal that repeats
// after a whole number of samples, made from one period of its ideal values.
// The multitone, the intermodulation pairs, the tone burst's carrier, the
// band-limited square and triangle, the maximum-length sequence and the
// polarity pulse each give their period in a file of their own.
//
// Sample m (from 1) is, before the envelope, peak · v[(m - 1) mod P]: v the
// period's P ideal values (|v| <= 1, computed in x87 extended precision),
// peak = gain · FullScaleOf(encoding). Where the envelope's weight is 1 that
// product, taken in extended precision, is rounded once, as the tones are: to
// the nearest integer, ties to even, for the integer encodings; to the
// nearest float, ties to even (and 0 for a zero), for float. Elsewhere the
// synthesis multiplies it by the weight first (generate_signal.h). So sample
// m is the same bytes however the stretch is asked for.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "signal/signal_format.h"
#include "signal/source_samples.h"
#include "signal/waveform.h"

namespace sonavel {

struct SignalDefinition;

// A period made quickly, within a known bound of its definition: each value
// is within `bound` of Exact(j), the definition's value in extended
// precision. A sample that lies closer than that (times the peak, and a few
// units in the last place) to where its rounding changes is made from
// Exact(j) instead, so it rounds as the definition does; so are the samples
// the envelope weights.
struct PeriodRefinement {
  long double bound = 0.0L;
  std::function<long double(std::int64_t j)> exact;
};

// One period of ideal values, shared by the copies of a signal (a period of a
// second at 192 kHz is 3 MB). Its copies and its end are made out of line.
class SharedPeriod {
 public:
  SharedPeriod();
  explicit SharedPeriod(std::vector<long double> values);
  SharedPeriod(std::vector<long double> values, PeriodRefinement refinement);
  SharedPeriod(const SharedPeriod& other);
  SharedPeriod& operator=(const SharedPeriod& other);
  ~SharedPeriod();

  const std::vector<long double>& Values() const;
  // None for a period whose values are the definition's.
  const PeriodRefinement* Refinement() const;
  bool operator==(const SharedPeriod& other) const { return values_ == other.values_; }

 private:
  std::shared_ptr<const std::vector<long double>> values_;
  std::shared_ptr<const PeriodRefinement> refinement_;
};

struct PeriodicSource {
  // One period of ideal values, at least one, each within [-1, 1].
  SharedPeriod Period;
  // What the signal is called in messages: "multitone", "mls", ...
  std::string Name;
  bool operator==(const PeriodicSource&) const = default;
};

// The source's contract (source_samples.h). A periodic signal is none of
// the waveforms of kWaveforms: WaveformOf gives the value that names none.
Waveform WaveformOf(const PeriodicSource& periodic);
bool MakesSamples(const PeriodicSource& periodic);
void CheckSource(const PeriodicSource& periodic, const SignalDefinition& signal,
                 const SignalFormat& format);
void CheckLevel(const PeriodicSource& periodic, const SignalDefinition& signal,
                const SignalFormat& format);
std::unique_ptr<SourceSamples> MakeSamples(const PeriodicSource& periodic,
                                           const SignalDefinition& signal,
                                           const SignalFormat& format, SynthesisPath path);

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
