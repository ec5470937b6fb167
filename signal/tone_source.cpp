#include "signal/tone_source.h"

#include "signal/exact_sample.h"
#include "signal/fast_samples.h"
#include "signal/generate_signal.h"
#include "signal/ideal_sample.h"
#include "signal/ideal_samples.h"
#include "signal/signal_definition.h"

namespace sonavel {
namespace {

// The 16-bit rule (exact_sample.h): the envelope's fade is the synthesis's.
class ToneSamples final : public SourceSamples {
 public:
  ToneSamples(const ToneSource& tone, const SignalDefinition& signal, const SignalFormat& format,
              SynthesisPath path)
      : terms_(tone, signal, format),
        fast_(path != SynthesisPath::kExact && FastPathAvailable() && FastSamplesCover(terms_)),
        lanes_(path == SynthesisPath::kFourLanes ? FastLanes::kFour : FastLanes::kWidest) {}

  // Samples do not depend on each other.
  bool Concurrent() const override { return true; }

  std::int64_t Stored(std::int32_t first, std::int32_t last, StoredSamples& out, std::int32_t at,
                      std::int32_t* current) override {
    if (fast_) return FastSamples(terms_, first, last, out.integers + at, current, lanes_);
    for (std::int32_t m = first; m <= last; ++m) {
      *current = m;
      StoreSample(ExactValue(terms_, m), terms_.integer, out, at + (m - first));
    }
    return last - first + 1;
  }

  void Values(std::int32_t first, std::int32_t last, long double* out,
              std::int32_t* current) override {
    for (std::int32_t m = first; m <= last; ++m) {
      *current = m;
      out[m - first] = ExactValue(terms_, m);
    }
  }

 private:
  const ToneTerms terms_;
  const bool fast_;
  const FastLanes lanes_;
};

// The ideal rule (ideal_sample.h) of 24 bits, 32 bits and floats: the fade's
// exact weight is part of each sample's exact value, so the tone weighs it.
class IdealToneSamples final : public SourceSamples {
 public:
  IdealToneSamples(const ToneSource& tone, const SignalDefinition& signal,
                   const SignalFormat& format, SynthesisPath path)
      : terms_(tone, signal, format), fast_(path != SynthesisPath::kExact && FastPathAvailable()) {}

  bool Concurrent() const override { return true; }
  bool WeighsFade() const override { return true; }

  std::int64_t Stored(std::int32_t first, std::int32_t last, StoredSamples& out, std::int32_t at,
                      std::int32_t* current) override {
    if (fast_)
      return IdealSamples(terms_, first, last, out.integers + at, out.floats + at, current);
    for (std::int32_t m = first; m <= last; ++m) {
      *current = m;
      const IdealValue value = IdealSample(terms_, m);
      out.integers[at + (m - first)] = value.integer;
      out.floats[at + (m - first)] = value.real;
    }
    return last - first + 1;
  }

  // The exact value within 2^-100 of the peak, to the nearest long double.
  void Values(std::int32_t first, std::int32_t last, long double* out,
              std::int32_t* current) override {
    for (std::int32_t m = first; m <= last; ++m) {
      *current = m;
      out[m - first] = static_cast<long double>(IdealUnrounded(terms_, m));
    }
  }

 private:
  const IdealTerms terms_;
  const bool fast_;
};

}  // namespace

Waveform WaveformOf(const ToneSource& tone) {
  return tone.Waveform;
}

bool MakesSamples(const ToneSource& tone) {
  return IsWaveform(tone.Waveform) && !IsNoise(tone.Waveform);
}

void CheckSource(const ToneSource& tone, const SignalDefinition&, const SignalFormat& format) {
  CheckAudibleTone(tone, format);
}

void CheckLevel(const ToneSource&, const SignalDefinition&, const SignalFormat&) {}

std::unique_ptr<SourceSamples> MakeSamples(const ToneSource& tone, const SignalDefinition& signal,
                                           const SignalFormat& format, SynthesisPath path) {
  if (FollowsIdealRule(format.encoding))
    return std::make_unique<IdealToneSamples>(tone, signal, format, path);
  return std::make_unique<ToneSamples>(tone, signal, format, path);
}

}  // namespace sonavel
