#include "signal/multitone.h"

#include <algorithm>
#include <cmath>

#include "signal/periodic_source.h"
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
  const SineTable sine(rate);
  const auto n = static_cast<std::int64_t>(multitone.frequencies.size());
  std::vector<long double> values(static_cast<std::size_t>(rate), 0.0L);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t f = multitone.frequencies[static_cast<std::size_t>(i)];
    // The nearest integer to rate·i²/(2N), a half up, in integers.
    const std::int64_t phase = (static_cast<std::int64_t>(rate) * i * i + n) / (2 * n) % rate;
    std::int64_t turns = phase;
    for (long double& v : values) {
      v += sine.Value(turns);
      turns += f;
      if (turns >= rate) turns -= rate;
    }
  }
  const long double peak = PeakOf(values);
  NormalisePeak(values);
  const long double rms = RmsOf(values);
  return {std::move(values), 1.0L / peak, 1.0L / rms};
}

}  // namespace sonavel
