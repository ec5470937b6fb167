#include "signal/tone_burst.h"

#include "signal/turn_sine.h"

namespace sonavel {

// t < T is j·f·1000 < C_thousandths·rate: B is the first j for which it is
// not.
std::int64_t BurstSamples(const ToneBurst& burst, int rate) {
  const std::int64_t span = burst.cyclesThousandths * rate;
  const std::int64_t step = static_cast<std::int64_t>(burst.frequency) * 1000;
  return (span + step - 1) / step;
}

std::int64_t BurstPeriodSamples(const ToneBurst& burst, int rate) {
  return BurstSamples(burst, rate) + (burst.gapMilliseconds * rate + 500) / 1000;
}

std::string ToneBurstProblem(const ToneBurst& burst, int rate) {
  if (burst.frequency < 1 || 2LL * burst.frequency >= rate)
    return "a tone of " + std::to_string(burst.frequency) +
           " Hz is not between 1 Hz and half the rate (" + std::to_string(rate / 2) + " Hz)";
  if (burst.cyclesThousandths < 1) return "a burst needs more than 0 cycles";
  if (BurstSamples(burst, rate) < 2) return "the burst is shorter than two samples";
  if (BurstPeriodSamples(burst, rate) * 1000 > kLongestBurstMilliseconds * rate)
    return "a burst and its gap last at most 20 s together";
  return "";
}

std::vector<long double> ToneBurstCarrier(const ToneBurst& burst, int rate) {
  const std::int64_t samples = BurstSamples(burst, rate);
  std::vector<long double> values(static_cast<std::size_t>(BurstPeriodSamples(burst, rate)), 0.0L);
  for (std::int64_t j = 0; j < samples; ++j)
    values[static_cast<std::size_t>(j)] = SineOfTurns(j * burst.frequency, rate);
  return values;
}

// π·t/T = π·(j·f·1000)/(C·rate).
BurstWindow ToneBurstWindow(const ToneBurst& burst, int rate) {
  return {BurstPeriodSamples(burst, rate), BurstSamples(burst, rate),
          static_cast<std::int64_t>(burst.frequency) * 1000, burst.cyclesThousandths * rate};
}

}  // namespace sonavel
