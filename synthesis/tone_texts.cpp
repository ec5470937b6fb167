#include "synthesis/tone_texts.h"

#include "synthesis/gain.h"
#include "synthesis/text_readers.h"

namespace sonavel {

std::int32_t SampleCountOf(std::int32_t seconds) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds) *
                                   static_cast<std::uint32_t>(kSampleRate));
}

ToneParameters ReadToneTexts(const ToneTexts& texts) {
  ToneParameters parameters;
  parameters.Gain = GainOf(ReadRealNumber(texts.level));
  parameters.SampleCount = SampleCountOf(ReadWholeNumber(texts.duration));
  if (texts.mode == ToneMode::kConstant) {
    parameters.StartFrequency = ReadWholeNumber(texts.frequency);
    parameters.FinalFrequency = ReadWholeNumber(texts.frequency);
  } else {
    parameters.StartFrequency = ReadWholeNumber(texts.initialFrequency);
    parameters.FinalFrequency = ReadWholeNumber(texts.finalFrequency);
  }
  parameters.WaveformIndex = texts.waveformIndex;
  return parameters;
}

}  // namespace sonavel
