#include "signal/noise_source.h"

#include <vector>

#include "signal/noise.h"
#include "signal/runtime_math.h"
#include "signal/signal_definition.h"

namespace sonavel {
namespace {

// A noise's values, asked in order: its filters run on from one stretch to
// the next.
class NoiseSamples final : public SourceSamples {
 public:
  NoiseSamples(const SignalDefinition& signal, const SignalFormat& format)
      : signal_(signal),
        rate_(format.sampleRate),
        peak_(signal.Gain * FullScaleOf(format.encoding)),
        integer_(format.encoding != SampleEncoding::kFloat32),
        noise_(kSamplesPerBlock) {}

  bool Concurrent() const override { return false; }

  std::int64_t Stored(std::int32_t first, std::int32_t last, StoredSamples& out, std::int32_t at,
                      std::int32_t*) override {
    const std::int32_t count = last - first + 1;
    NoiseValues(signal_, rate_, first, count, noise_.data());
    if (integer_) {
      // No sample passes the 32-bit range: the level was checked against
      // full scale.
      for (std::int32_t i = 0; i < count; ++i) {
        out.integers[at + i] = static_cast<std::int32_t>(
            x87::RoundToInteger(peak_ * static_cast<long double>(noise_[i])));
      }
    } else {
      for (std::int32_t i = 0; i < count; ++i)
        out.floats[at + i] = static_cast<float>(peak_ * static_cast<long double>(noise_[i]));
    }
    return 0;
  }

  void Values(std::int32_t first, std::int32_t last, long double* out, std::int32_t*) override {
    const std::int32_t count = last - first + 1;
    NoiseValues(signal_, rate_, first, count, noise_.data());
    for (std::int32_t i = 0; i < count; ++i) out[i] = peak_ * static_cast<long double>(noise_[i]);
  }

 private:
  const SignalDefinition signal_;
  const int rate_;
  const long double peak_;
  const bool integer_;
  std::vector<double> noise_;
};

}  // namespace

Waveform WaveformOf(const NoiseSource& noise) {
  switch (noise.Colour) {
    case NoiseColour::kWhite:
      return Waveform::kWhiteNoise;
    case NoiseColour::kPink:
      return Waveform::kPinkNoise;
    case NoiseColour::kBrown:
      break;
  }
  return WaveformAt(-1);  // none of kWaveforms
}

bool MakesSamples(const NoiseSource& noise) {
  return noise.Colour == NoiseColour::kWhite || noise.Colour == NoiseColour::kPink ||
         noise.Colour == NoiseColour::kBrown;
}

void CheckSource(const NoiseSource&, const SignalDefinition&, const SignalFormat&) {}

void CheckLevel(const NoiseSource&, const SignalDefinition& signal, const SignalFormat& format) {
  CheckNoiseLevel(signal, format);
}

std::unique_ptr<SourceSamples> MakeSamples(const NoiseSource&, const SignalDefinition& signal,
                                           const SignalFormat& format, SynthesisPath) {
  return std::make_unique<NoiseSamples>(signal, format);
}

}  // namespace sonavel
