#pragma once

// The rules that turn the texts of a periodic signal (signal/periodic_source.h)
// as a user typed them into its period: the multitone's tones, the pair of
// an intermodulation test, the burst's cycles and gap, the sequence's order.
// A reader gives none for a text that does not follow its grammar; the
// caller names the option and the rule.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signal/imd_pair.h"
#include "signal/periodic_source.h"
#include "signal/tone_burst.h"

namespace sonavel {

enum class PeriodicKind { kMultitone, kImd, kBurst, kSquareBl, kTriangleBl, kMls, kPolarity };

struct PeriodicKindName {
  PeriodicKind kind;
  std::string_view key;  // as the command line takes it after --wave
};
inline constexpr PeriodicKindName kPeriodicKinds[] = {
    {PeriodicKind::kMultitone, "multitone"},
    {PeriodicKind::kImd, "imd"},
    {PeriodicKind::kBurst, "burst"},
    {PeriodicKind::kSquareBl, "square-bl"},
    {PeriodicKind::kTriangleBl, "triangle-bl"},
    {PeriodicKind::kMls, "mls"},
    {PeriodicKind::kPolarity, "polarity"},
};

// True for the kinds that take a frequency (--freq): the burst and the
// band-limited waves.
constexpr bool TakesFrequency(PeriodicKind kind) {
  return kind == PeriodicKind::kBurst || kind == PeriodicKind::kSquareBl ||
         kind == PeriodicKind::kTriangleBl;
}

struct PeriodicTexts {
  PeriodicKind kind = PeriodicKind::kMultitone;
  std::string tones;              // multitone: "" (the 31 third octaves), "N" or "F,F,..."
  std::string imd = "smpte";      // smpte | din | ccif | dfd | F1:F2:RATIO
  std::string burst = "6.5:100";  // CYCLES:GAP_MS
  std::string order = "16";       // mls: 10 .. 20
};

// "N" (1 to 200 tones spread from 20 Hz to 20 kHz, LogSpacedTones) or a list
// "F,F,..." of whole hertz; none for another text or N whose tones share a
// hertz.
std::optional<std::vector<std::int32_t>> ReadTones(std::string_view text);

// "smpte" or "din" (kSmptePair), "ccif" or "dfd" (kCcifPair), or F1:F2:RATIO
// with whole hertz and a ratio of up to three decimals, 0.001 to 1000.
std::optional<ImdPair> ReadImdPair(std::string_view text);

// CYCLES:GAP_MS: cycles with up to three decimals, 0.001 to 1000, and a gap
// of whole milliseconds up to 20000.
std::optional<ToneBurst> ReadToneBurst(std::string_view text, std::int32_t frequency);

// A period and what the user is told of it.
struct PeriodOfTexts {
  SharedPeriod period;
  // The burst's window, for the envelope (the values are its carrier).
  std::optional<BurstWindow> burst;
  // The multitone: "crest factor is 4.337 (12.74 dB); each of its 31 tones
  // peaks at -30.65 dBFS" (its amplitude); empty for the others.
  std::string description;
};

// The period the texts ask for at `rate`, with `frequency` for the kinds that
// take one, the description using `gain` (GainOf). Throws Error with the
// reason a signal cannot be made ("a tone of 30000 Hz is not between 1 Hz and
// half the rate (24000 Hz)"), or for a text that is not of its grammar.
PeriodOfTexts ReadPeriodicTexts(const PeriodicTexts& texts, std::int32_t frequency, int rate,
                                long double gain);

}  // namespace sonavel
