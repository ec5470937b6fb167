#include "signal/band_limited_wave.h"

#include <numeric>

#include "signal/periodic_source.h"
#include "signal/turn_sine.h"

namespace sonavel {

std::int64_t HarmonicsOf(const BandLimitedWave& wave, int rate) {
  // Odd k with 2·k·f < rate: k < rate/(2f).
  const std::int64_t f2 = 2LL * wave.frequency;
  const std::int64_t below = (rate + f2 - 1) / f2;  // k < below
  return below / 2;
}

std::int64_t BandLimitedWork(const BandLimitedWave& wave, int rate) {
  const std::int64_t period = rate / std::gcd(rate, wave.frequency);
  return (period % 2 == 0 ? period / 2 : period) * HarmonicsOf(wave, rate);
}

std::vector<long double> BandLimitedPeriod(const BandLimitedWave& wave, int rate) {
  const std::int64_t period = rate / std::gcd(rate, wave.frequency);
  const std::vector<long double> sine = SineTable(rate).WholePeriod();
  std::vector<long double> values(static_cast<std::size_t>(period), 0.0L);
  const std::int64_t harmonics = HarmonicsOf(wave, rate);
  // Odd harmonics only: half a period on, every one is negated, so the
  // second half of an even period is the first negated (exactly, as each
  // sine is: SineOfTurns).
  const std::int64_t made = period % 2 == 0 ? period / 2 : period;
  for (std::int64_t j = 0; j < made; ++j) {
    const std::int64_t turn = wave.frequency * j % rate;
    long double sum = 0.0L;
    std::int64_t turns = turn;  // k·f·j mod rate, k = 1
    const std::int64_t step = 2 * turn % rate;
    for (std::int64_t h = 0; h < harmonics; ++h) {
      const auto k = static_cast<long double>(2 * h + 1);
      const long double s = sine[static_cast<std::size_t>(turns)];
      if (wave.shape == BandLimitedShape::kSquare)
        sum += s / k;
      else
        sum += (h % 2 == 0 ? s : -s) / (k * k);
      turns += step;
      if (turns >= rate) turns -= rate;
    }
    values[static_cast<std::size_t>(j)] = sum;
  }
  for (std::int64_t j = made; j < period; ++j)
    values[static_cast<std::size_t>(j)] = -values[static_cast<std::size_t>(j - made)];
  NormalisePeak(values);
  return values;
}

}  // namespace sonavel
