#pragma once

// The seam between a kind of signal and the synthesis. Each kind is a
// source: a parameters type of its own (ToneSource, NoiseSource, ...), one
// alternative of SampleSource (signal_definition.h), and these functions,
// found by overload on the parameters type:
//
//   Waveform WaveformOf(const X&);   its name in kWaveforms
//   bool MakesSamples(const X&);     false for one that names nothing to make
//   void CheckSource(const X&, const SignalDefinition&, const SignalFormat&);
//       throws for a signal it cannot make in the format, before anything
//   void CheckLevel(const X&, const SignalDefinition&, const SignalFormat&);
//       throws before any sample is made (a noise that would clip)
//   std::unique_ptr<SourceSamples> MakeSamples(const X&, const SignalDefinition&,
//                                              const SignalFormat&, SynthesisPath);
//
// The synthesis (generate_signal.h) asks the source for its samples, applies
// the envelope (envelope.h) once and places them on the channels
// (channel_map.h): a source knows nothing of the channels, and nothing of
// the envelope unless it weighs the fade itself (WeighsFade: a tone of the
// ideal rule, ideal_sample.h, whose fade is part of its exact value).

#include <cstdint>

namespace sonavel {

// How the samples are computed. All give the same samples and the same
// errors at the same sample; kFastest is the exact x87 evaluation wherever the
// vector evaluation cannot be used (see fast_samples.h), kExact always.
// kFourLanes is kFastest held to four lanes where the processor has sixteen, so
// that both widths can be checked on one machine.
enum class SynthesisPath { kFastest, kExact, kFourLanes };

// The samples of one block as the encoding stores them, before they take
// their place in the frames: integers of the encoding, or floats.
inline constexpr std::int32_t kSamplesPerBlock = 8192;
struct StoredSamples {
  std::int32_t integers[kSamplesPerBlock];
  float floats[kSamplesPerBlock];
};

// Stores a sample's value at `at`: for an integer encoding rounded to the
// nearest integer, ties to even (Error "Invalid floating point operation"
// when that leaves the 32-bit range), else rounded to the nearest float.
void StoreSample(long double value, bool integer, StoredSamples& out, std::int32_t at);

// One source's samples for one signal in one format. Samples are counted from
// 1 to N; a stretch lies within a block (at most kSamplesPerBlock samples).
class SourceSamples {
 public:
  virtual ~SourceSamples() = default;

  // True when stretches may be asked from several threads at once, in any
  // order; else they are asked one after the other, in order.
  virtual bool Concurrent() const = 0;

  // True when the source weighs its samples by the envelope's fade itself,
  // in Stored and in Values alike: the synthesis then applies the rest of
  // the envelope (none, or a burst's window) and leaves the fade out, so
  // that each sample is still weighed and rounded once.
  virtual bool WeighsFade() const { return false; }

  // Samples first..last, the envelope's weight 1 (but for the fade of a
  // source that WeighsFade), stored into `out` from index `at` on. Returns
  // how many the exact evaluation computed. `*current` is the sample under
  // way, for an error thrown.
  virtual std::int64_t Stored(std::int32_t first, std::int32_t last, StoredSamples& out,
                              std::int32_t at, std::int32_t* current) = 0;

  // The values of samples first..last before the envelope (but for the fade
  // of a source that WeighsFade) and the rounding: the peak (the gain times
  // the encoding's full scale) times the source's value, into out[0..].
  virtual void Values(std::int32_t first, std::int32_t last, long double* out,
                      std::int32_t* current) = 0;
};

}  // namespace sonavel
