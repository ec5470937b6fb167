#include "signal/polarity_pulse.h"

#include "signal/turn_sine.h"

namespace sonavel {

std::vector<long double> PolarityPulseShape(int rate) {
  const std::int64_t lobe = PolarityLobeSamples(rate);
  std::vector<long double> values(static_cast<std::size_t>(5 * lobe));
  for (std::int64_t j = 0; j < lobe; ++j)
    values[static_cast<std::size_t>(j)] = HannOfTurns(j, lobe);
  for (std::int64_t j = 0; j < 4 * lobe; ++j)
    values[static_cast<std::size_t>(lobe + j)] = -HannOfTurns(j, 4 * lobe) / 4.0L;
  return values;
}

std::vector<long double> PolarityPulsePeriod(int rate) {
  std::vector<long double> values = PolarityPulseShape(rate);
  values.resize(static_cast<std::size_t>(PolarityPeriodSamples(rate)), 0.0L);
  return values;
}

}  // namespace sonavel
