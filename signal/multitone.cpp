#include "signal/multitone.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "signal/periodic_source.h"
#include "signal/runtime_math.h"
#include "signal/turn_sine.h"

namespace sonavel {

std::vector<std::int32_t> ThirdOctaveTones() {
  return {20,   25,   32,   40,   50,   63,    80,    100,   125,  160,  200,
          250,  315,  400,  500,  630,  800,   1000,  1250,  1600, 2000, 2500,
          3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
}

std::vector<std::int32_t> LogSpacedTones(int count) {
  if (count == 1) return {1000};
  std::vector<std::int32_t> tones;
  for (int i = 0; i < count; ++i) {
    const long double f = 20.0L * std::pow(1000.0L, static_cast<long double>(i) /
                                                        static_cast<long double>(count - 1));
    const auto hertz = static_cast<std::int32_t>(std::lround(f));
    if (!tones.empty() && tones.back() == hertz) return {};
    tones.push_back(hertz);
  }
  return tones;
}

std::string MultitoneProblem(const Multitone& multitone, int rate) {
  if (multitone.frequencies.empty()) return "there are no tones";
  std::vector<std::int32_t> sorted = multitone.frequencies;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    return "the tones must be distinct";
  for (const std::int32_t f : sorted) {
    if (f < 1 || 2LL * f >= rate)
      return "a tone of " + std::to_string(f) + " Hz is not between 1 Hz and half the rate (" +
             std::to_string(rate / 2) + " Hz)";
  }
  return "";
}

MultitonePeriod MultitonePeriodOf(const Multitone& multitone, int rate) {
  const auto table =
      std::make_shared<const std::vector<long double>>(SineTable(rate).WholePeriod());
  const auto n = static_cast<std::int64_t>(multitone.frequencies.size());
  // Each tone's phase: the nearest integer to rate·i²/(2N), a half up.
  auto tones = std::make_shared<std::vector<std::pair<std::int64_t, std::int64_t>>>();
  for (std::int64_t i = 0; i < n; ++i)
    tones->emplace_back(multitone.frequencies[static_cast<std::size_t>(i)],
                        (static_cast<std::int64_t>(rate) * i * i + n) / (2 * n) % rate);
  // The definition's sum at j, in extended precision, tone by tone.
  const auto exactSum = [table, tones, rate](std::int64_t j) {
    long double sum = 0.0L;
    for (const auto& [f, phase] : *tones)
      sum += (*table)[static_cast<std::size_t>((f * j + phase) % rate)];
    return sum;
  };

  // The sums quickly, in double, tone by tone over the whole period. Each
  // table value is its extended one rounded (2^-54 relative at most, |value|
  // <= 1), and each of the N additions errs by at most 2^-53 of a partial sum
  // of magnitude at most N: together within N·2^-54 + N²·2^-53 of the
  // extended sum, whose own N additions err by at most N²·2^-64.
  const std::vector<long double>& sines = *table;
  std::vector<double> quick(sines.begin(), sines.end());
  std::vector<double> sums(static_cast<std::size_t>(rate), 0.0);
  const std::vector<std::pair<std::int64_t, std::int64_t>>& list = *tones;
  const auto step = [rate](std::int64_t& turns, std::int64_t f) {
    turns += f;
    turns -= turns >= rate ? rate : 0;
  };
  std::size_t t = 0;
  // Four tones a pass: fewer passes over the sums (the bound holds for any
  // order of the additions).
  for (; t + 4 <= list.size(); t += 4) {
    std::int64_t a = list[t].second, b = list[t + 1].second;
    std::int64_t c = list[t + 2].second, d = list[t + 3].second;
    for (double& sum : sums) {
      sum += (quick[static_cast<std::size_t>(a)] + quick[static_cast<std::size_t>(b)]) +
             (quick[static_cast<std::size_t>(c)] + quick[static_cast<std::size_t>(d)]);
      step(a, list[t].first);
      step(b, list[t + 1].first);
      step(c, list[t + 2].first);
      step(d, list[t + 3].first);
    }
  }
  for (; t < list.size(); ++t) {
    std::int64_t turns = list[t].second;
    for (double& sum : sums) {
      sum += quick[static_cast<std::size_t>(turns)];
      step(turns, list[t].first);
    }
  }
  const long double count = static_cast<long double>(n);
  const long double bound = count * 0x1p-54L + count * count * (0x1p-53L + 0x1p-64L);

  // S, the largest |sum| of the definition: among the samples whose quick
  // sum lies within twice the bound of the largest.
  double largest = 0;
  for (const double sum : sums) largest = std::max(largest, std::fabs(sum));
  long double peak = 0.0L;
  for (std::size_t j = 0; j < sums.size(); ++j) {
    if (std::fabs(sums[j]) + 2 * bound >= largest) {
      const long double exact = exactSum(static_cast<std::int64_t>(j));
      peak = std::max(peak, exact < 0 ? -exact : exact);
    }
  }
  const long double scale = 1.0L / peak;  // within the bound's last units
  std::vector<long double> values(sums.size());
  for (std::size_t j = 0; j < sums.size(); ++j)
    values[j] = static_cast<long double>(sums[j]) * scale;
  // The RMS from the quick sums: the crest factor is told to a few digits.
  long double squares = 0.0L;
  for (const double sum : sums) squares += static_cast<long double>(sum) * sum;
  const long double rms = x87::Sqrt(squares / static_cast<long double>(sums.size())) * scale;
  PeriodRefinement refinement{bound / peak,
                              [exactSum, peak](std::int64_t j) { return exactSum(j) / peak; }};
  return {std::move(values), std::move(refinement), 1.0L / peak, 1.0L / rms};
}

}  // namespace sonavel
