#include "texts/tone_texts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "signal/error.h"
#include "signal/gain.h"
#include "texts/text_readers.h"

namespace sonavel {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Plain decimal digits, at most 19 of them, or none.
bool ReadDigits(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

[[noreturn]] void NotValid(const std::string& text) {
  throw Error(InvalidIntegerMessage(text));
}

std::uint64_t ReadSeed(const std::string& text) {
  // 20 digits reach 2^64 - 1; checked against wrapping.
  if (text.empty() || text.size() > 20) NotValid(text);
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) NotValid(text);
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) NotValid(text);
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::int32_t WholeLevelOf(const std::string& text) {
  // A strict whole number, hexadecimal ones too, is the number it always was.
  const std::optional<std::int32_t> whole = ReadStrictWholeNumber(text);
  const std::optional<long double> level =
      whole ? std::optional<long double>(*whole) : ReadLeadingRealNumber(text);
  if (!level) return 0;
  // Clamped before the conversion: the number may be as large as an infinity.
  const long double quieter = std::floor(*level);
  if (!(quieter < kHighestWholeLevel)) return kHighestWholeLevel;
  if (quieter < kLowestWholeLevel) return kLowestWholeLevel;
  return static_cast<std::int32_t>(quieter);
}

std::int32_t SampleCountOf(std::int32_t seconds, int sampleRate) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds) *
                                   static_cast<std::uint32_t>(sampleRate));
}

std::int32_t SampleCountOfText(const std::string& duration, int sampleRate) {
  const std::size_t point = duration.find('.');
  if (point == std::string::npos) return SampleCountOf(ReadWholeNumber(duration), sampleRate);
  // Whole seconds and up to three decimals: thousandths, an exact integer.
  const std::string whole = duration.substr(0, point);
  std::string decimals = duration.substr(point + 1);
  std::uint64_t seconds = 0;
  std::uint64_t fraction = 0;
  if (!ReadDigits(whole, seconds) || seconds > 1000000 || decimals.size() > 3 ||
      !ReadDigits(decimals, fraction))
    NotValid(duration);
  decimals.resize(3, '0');
  ReadDigits(decimals, fraction);
  const std::uint64_t thousandths = seconds * 1000 + fraction;
  // thousandths·rate/1000 to the nearest, a half up.
  const std::uint64_t count = (thousandths * static_cast<std::uint64_t>(sampleRate) + 500) / 1000;
  if (count > INT32_MAX) NotValid(duration);
  return static_cast<std::int32_t>(count);
}

SignalFormat ReadSignalFormat(const ToneTexts& texts) {
  std::uint64_t rate = 0;
  if (!ReadDigits(texts.rate, rate) || rate > 1000000 || !IsSampleRate(static_cast<int>(rate)))
    NotValid(texts.rate);
  for (const EncodingName& e : kEncodings) {
    if (texts.bits == e.key)
      return SignalFormat{static_cast<int>(rate), texts.channel.Count(), e.encoding,
                          FormatMaskOf(texts.channel)};
  }
  NotValid(texts.bits);
}

namespace {

// The noise the texts ask for: its seed and band.
NoiseSource NoiseOfTexts(const ToneTexts& texts) {
  NoiseSource noise;
  noise.Colour = texts.waveform == Waveform::kPinkNoise ? NoiseColour::kPink : NoiseColour::kWhite;
  if (texts.brown && noise.Colour == NoiseColour::kWhite) noise.Colour = NoiseColour::kBrown;
  noise.Seed = ReadSeed(texts.seed);
  if (!texts.band.empty()) {
    const std::size_t colon = texts.band.find(':');
    if (colon == std::string::npos) NotValid(texts.band);
    noise.BandLow = ReadWholeNumber(texts.band.substr(0, colon));
    noise.BandHigh = ReadWholeNumber(texts.band.substr(colon + 1));
  }
  return noise;
}

}  // namespace

SignalDefinition ReadToneTexts(const ToneTexts& texts, const SignalFormat& format) {
  SignalDefinition parameters;
  ToneSource tone;
  parameters.Gain =
      texts.levelDecimals ? GainOf(ReadRealNumber(texts.level)) : GainOf(WholeLevelOf(texts.level));
  parameters.LevelsInWholeDecibels = !texts.levelDecimals;
  parameters.SampleCount = texts.durationDecimals
                               ? SampleCountOfText(texts.duration, format.sampleRate)
                               : SampleCountOf(ReadWholeNumber(texts.duration), format.sampleRate);
  if (texts.mode == ToneMode::kConstant) {
    tone.StartFrequency = ReadWholeNumber(texts.frequency);
    tone.FinalFrequency = ReadWholeNumber(texts.frequency);
  } else {
    tone.StartFrequency = ReadWholeNumber(texts.initialFrequency);
    tone.FinalFrequency = ReadWholeNumber(texts.finalFrequency);
    if (texts.logarithmic)
      tone.Law = texts.synchronised ? SweepLaw::kLogarithmicSync : SweepLaw::kLogarithmic;
    // The synchronised sweep lasts as its rounded L says.
    if (tone.Law == SweepLaw::kLogarithmicSync)
      parameters.SampleCount = SynchronisedSweepSamples(tone.StartFrequency, tone.FinalFrequency,
                                                        parameters.SampleCount, format.sampleRate);
  }
  tone.Waveform = texts.waveform;
  parameters.Channels = texts.channel;
  // The seed and the band are read for a tone too, so that a faulty one is
  // the same error whatever the waveform.
  const NoiseSource noise = NoiseOfTexts(texts);
  if (IsNoise(texts.waveform))
    parameters.Source = noise;
  else
    parameters.Source = tone;
  const std::int32_t fadeMilliseconds = ReadWholeNumber(texts.fade);
  if (fadeMilliseconds > 0 && parameters.SampleCount > 0) {
    const std::int64_t frames =
        (static_cast<std::int64_t>(fadeMilliseconds) * format.sampleRate + 500) / 1000;
    parameters.Envelope.FadeFrames = std::min<std::int64_t>(frames, parameters.SampleCount / 2);
  }
  return parameters;
}

}  // namespace sonavel
