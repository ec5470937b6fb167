#include "texts/periodic_texts.h"

#include <cmath>
#include <cstdio>
#include <numeric>

#include "signal/band_limited_wave.h"
#include "signal/error.h"
#include "signal/maximum_length_sequence.h"
#include "signal/multitone.h"
#include "signal/polarity_pulse.h"

namespace sonavel {
namespace {

// Plain decimal digits (nine at most) whose value lies in [low, high].
std::optional<std::int64_t> WholeIn(std::string_view text, std::int64_t low, std::int64_t high) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Digits, then "." and one to three decimals or nothing: thousandths within
// [low, high], or none.
std::optional<std::int64_t> ThousandthsIn(std::string_view text, std::int64_t low,
                                          std::int64_t high) {
  const std::size_t point = text.find('.');
  const std::optional<std::int64_t> whole = WholeIn(text.substr(0, point), 0, 999999);
  if (!whole) return std::nullopt;
  std::int64_t value = *whole;
  int places = 0;
  if (point != std::string_view::npos) {
    const std::string_view decimals = text.substr(point + 1);
    if (decimals.empty() || decimals.size() > 3) return std::nullopt;
    for (const char c : decimals) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
      ++places;
    }
  }
  for (; places < 3; ++places) value *= 10;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string Fixed(long double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
  return text;
}

}  // namespace

std::optional<std::vector<std::int32_t>> ReadTones(std::string_view text) {
  if (text.find(',') == std::string_view::npos) {
    const std::optional<std::int64_t> count = WholeIn(text, 1, 200);
    if (!count) return std::nullopt;
    std::vector<std::int32_t> tones = LogSpacedTones(static_cast<int>(*count));
    if (tones.empty()) return std::nullopt;
    return tones;
  }
  std::vector<std::int32_t> tones;
  for (const std::string_view part : Split(text, ',')) {
    const std::optional<std::int64_t> f = WholeIn(part, 1, 1000000);
    if (!f) return std::nullopt;
    tones.push_back(static_cast<std::int32_t>(*f));
  }
  return tones;
}

std::optional<ImdPair> ReadImdPair(std::string_view text) {
  if (text == "smpte" || text == "din") return kSmptePair;
  if (text == "ccif" || text == "dfd") return kCcifPair;
  const std::vector<std::string_view> parts = Split(text, ':');
  if (parts.size() != 3) return std::nullopt;
  const std::optional<std::int64_t> low = WholeIn(parts[0], 1, 1000000);
  const std::optional<std::int64_t> high = WholeIn(parts[1], 1, 1000000);
  const std::optional<std::int64_t> ratio = ThousandthsIn(parts[2], 1, 1000000);
  if (!low || !high || !ratio) return std::nullopt;
  return ImdPair{static_cast<std::int32_t>(*low), static_cast<std::int32_t>(*high), *ratio};
}

std::optional<ToneBurst> ReadToneBurst(std::string_view text, std::int32_t frequency) {
  const std::vector<std::string_view> parts = Split(text, ':');
  if (parts.size() != 2) return std::nullopt;
  const std::optional<std::int64_t> cycles = ThousandthsIn(parts[0], 1, 1000000);
  const std::optional<std::int64_t> gap = WholeIn(parts[1], 0, 20000);
  if (!cycles || !gap) return std::nullopt;
  return ToneBurst{frequency, *cycles, *gap};
}

PeriodOfTexts ReadPeriodicTexts(const PeriodicTexts& texts, std::int32_t frequency, int rate,
                                long double gain) {
  const auto refuse = [](const std::string& problem) {
    if (!problem.empty()) throw Error(problem);
  };
  const auto belowHalfRate = [rate](std::int32_t f) {
    if (f < 1 || 2LL * f >= rate)
      throw Error("a tone of " + std::to_string(f) + " Hz is not between 1 Hz and half the rate (" +
                  std::to_string(rate / 2) + " Hz)");
  };
  switch (texts.kind) {
    case PeriodicKind::kMultitone: {
      std::optional<std::vector<std::int32_t>> tones = ThirdOctaveTones();
      if (!texts.tones.empty()) tones = ReadTones(texts.tones);
      if (!tones) throw Error("'" + texts.tones + "' is not a count or a list of tones");
      const Multitone multitone{*tones};
      refuse(MultitoneProblem(multitone, rate));
      MultitonePeriod period = MultitonePeriodOf(multitone, rate);
      const std::string description =
          "crest factor is " + Fixed(period.crestFactor, 3) + " (" +
          Fixed(20 * std::log10(period.crestFactor), 2) + " dB); each of its " +
          std::to_string(tones->size()) + " tones peaks at " +
          Fixed(20 * std::log10(gain * period.toneAmplitude), 2) + " dBFS";
      return {SharedPeriod(std::move(period.values), std::move(period.refinement)), std::nullopt,
              description};
    }
    case PeriodicKind::kImd: {
      const std::optional<ImdPair> pair = ReadImdPair(texts.imd);
      if (!pair) throw Error("'" + texts.imd + "' is not a pair of tones");
      refuse(ImdPairProblem(*pair, rate));
      return {SharedPeriod(ImdPairPeriod(*pair, rate)), std::nullopt, ""};
    }
    case PeriodicKind::kBurst: {
      const std::optional<ToneBurst> burst = ReadToneBurst(texts.burst, frequency);
      if (!burst) throw Error("'" + texts.burst + "' is not a burst");
      refuse(ToneBurstProblem(*burst, rate));
      return {SharedPeriod(ToneBurstCarrier(*burst, rate)), ToneBurstWindow(*burst, rate), ""};
    }
    case PeriodicKind::kSquareBl:
    case PeriodicKind::kTriangleBl: {
      belowHalfRate(frequency);
      const BandLimitedShape shape = texts.kind == PeriodicKind::kSquareBl
                                         ? BandLimitedShape::kSquare
                                         : BandLimitedShape::kTriangle;
      const BandLimitedWave wave{shape, frequency};
      if (BandLimitedWork(wave, rate) > kMostBandLimitedWork)
        throw Error("a band-limited wave of " + std::to_string(frequency) + " Hz at " +
                    std::to_string(rate) + " Hz takes too long to make: its period of " +
                    std::to_string(rate / std::gcd(rate, frequency)) + " samples sums " +
                    std::to_string(HarmonicsOf(wave, rate)) + " harmonics");
      return {SharedPeriod(BandLimitedPeriod({shape, frequency}, rate)), std::nullopt, ""};
    }
    case PeriodicKind::kMls: {
      const std::optional<std::int64_t> order =
          WholeIn(texts.order, kLowestMlsOrder, kHighestMlsOrder);
      if (!order) throw Error("'" + texts.order + "' is not an order from 10 to 20");
      return {SharedPeriod(MlsPeriodOf(static_cast<int>(*order))), std::nullopt, ""};
    }
    case PeriodicKind::kPolarity:
      return {SharedPeriod(PolarityPulsePeriod(rate)), std::nullopt, ""};
  }
  return {};
}

}  // namespace sonavel
