#include "synthesis/tone_texts.h"

#include "synthesis/gain.h"
#include "synthesis/text_readers.h"

namespace sonavel {

std::int32_t SampleCountOf(std::int32_t seconds, int sampleRate) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds) *
                                   static_cast<std::uint32_t>(sampleRate));
}

ToneParameters ReadToneTexts(const ToneTexts& texts, const SignalFormat& format) {
  ToneParameters parameters;
  parameters.Gain = GainOf(ReadRealNumber(texts.level));
  parameters.SampleCount = SampleCountOf(ReadWholeNumber(texts.duration), format.sampleRate);
  if (texts.mode == ToneMode::kConstant) {
    parameters.StartFrequency = ReadWholeNumber(texts.frequency);
    parameters.FinalFrequency = ReadWholeNumber(texts.frequency);
  } else {
    parameters.StartFrequency = ReadWholeNumber(texts.initialFrequency);
    parameters.FinalFrequency = ReadWholeNumber(texts.finalFrequency);
  }
  parameters.Waveform = texts.waveform;
  return parameters;
}

}  // namespace sonavel
