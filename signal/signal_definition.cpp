#include "signal/signal_definition.h"

#include <bit>

namespace sonavel {

int TurnCount(const SignalDefinition& signal) {
  return signal.Walk ? std::popcount(signal.Channels.SoundingChannels()) : 1;
}

int TurnChannel(const SignalDefinition& signal, int turn) {
  std::uint32_t rest = signal.Channels.SoundingChannels();
  for (int i = 0; i < turn; ++i) rest &= rest - 1;
  return std::countr_zero(rest);
}

std::int64_t FrameCountOf(const SignalDefinition& signal) {
  return signal.SampleCount <= 0
             ? 0
             : static_cast<std::int64_t>(signal.SampleCount) * TurnCount(signal);
}

SampleSource SourceOf(Waveform waveform, std::int32_t f0, std::int32_t f1, SweepLaw law) {
  switch (waveform) {
    case Waveform::kWhiteNoise:
      return NoiseSource{NoiseColour::kWhite};
    case Waveform::kPinkNoise:
      return NoiseSource{NoiseColour::kPink};
    case Waveform::kSine:
    case Waveform::kSquare:
    case Waveform::kTriangular:
      break;
  }
  return ToneSource{f0, f1, waveform, law};
}

Waveform WaveformOf(const SignalDefinition& signal) {
  return std::visit([](const auto& source) { return WaveformOf(source); }, signal.Source);
}

bool IsNoise(const SignalDefinition& signal) {
  return std::holds_alternative<NoiseSource>(signal.Source);
}

bool MakesSamples(const SignalDefinition& signal) {
  return std::visit([](const auto& source) { return MakesSamples(source); }, signal.Source);
}

void CheckSource(const SignalDefinition& signal, const SignalFormat& format) {
  std::visit([&](const auto& source) { CheckSource(source, signal, format); }, signal.Source);
}

void CheckLevel(const SignalDefinition& signal, const SignalFormat& format) {
  std::visit([&](const auto& source) { CheckLevel(source, signal, format); }, signal.Source);
}

std::unique_ptr<SourceSamples> MakeSamples(const SignalDefinition& signal,
                                           const SignalFormat& format, SynthesisPath path) {
  return std::visit([&](const auto& source) { return MakeSamples(source, signal, format, path); },
                    signal.Source);
}

}  // namespace sonavel
