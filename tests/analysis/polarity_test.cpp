// The polarity pulse's sign read back through gains and delays, and no sign
// read where there is no pulse or no telling.

#include "analysis/polarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "signal/polarity_pulse.h"

namespace sonavel::analysis {
namespace {

// `seconds` of the pulse train at `rate`, times `gain`, `delay` samples late,
// with white noise of `noise` RMS.
std::vector<double> Recording(int rate, double gain, std::int64_t delay, double seconds,
                              double noise = 0) {
  const std::vector<long double> period = PolarityPulsePeriod(rate);
  std::vector<double> x(static_cast<std::size_t>(seconds * rate), 0.0);
  std::mt19937 random(7);
  std::normal_distribution<double> normal(0, noise > 0 ? noise : 1);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const auto m = static_cast<std::int64_t>(i) - delay;
    if (m >= 0) x[i] = gain * static_cast<double>(period[m % period.size()]);
    if (noise > 0) x[i] += normal(random);
  }
  return x;
}

TEST(Polarity, TellsTheSignThroughAnyGainAndDelay) {
  struct Case {
    int rate;
    double gain;
    std::int64_t delay;
    double noise;
  };
  for (const Case& c :
       {Case{48000, 1.0, 0, 0}, Case{48000, -1.0, 0, 0}, Case{44100, 0.01, 137, 0},
        Case{44100, -0.3, 20000, 0}, Case{96000, -0.5, 1234, 0.02}, Case{192000, 0.2, 7, 0.01}}) {
    const PolarityOutcome outcome =
        ReadPolarity(Recording(c.rate, c.gain, c.delay, 3, c.noise), c.rate);
    ASSERT_TRUE(outcome.reading) << c.rate << " " << c.gain;
    EXPECT_EQ(outcome.reading->inverted, c.gain < 0) << c.gain;
    EXPECT_NEAR(outcome.reading->atMs, 1000.0 * c.delay / c.rate, 1000.0 / c.rate) << c.delay;
    EXPECT_GT(outcome.reading->margin, 2.5);
    EXPECT_FALSE(outcome.unclear);
  }
}

TEST(Polarity, ReadsNoSignWithoutAPulseOrWithBoth) {
  const int rate = 48000;
  std::vector<double> sine(3 * rate);
  for (std::size_t i = 0; i < sine.size(); ++i)
    sine[i] = 0.5 * std::sin(2 * M_PI * 1000 * i / rate);
  const std::vector<double> silence(3 * rate, 0.0);
  const std::vector<double> noise = Recording(rate, 0, 0, 3, 0.1);
  for (const std::vector<double>* x :
       std::initializer_list<const std::vector<double>*>{&sine, &silence, &noise}) {
    const PolarityOutcome outcome = ReadPolarity(*x, rate);
    EXPECT_FALSE(outcome.reading);
    EXPECT_FALSE(outcome.unclear);
  }
  // The pulse and its inversion alike: no sign to tell.
  std::vector<double> both = Recording(rate, 1, 0, 3);
  const std::vector<double> inverted = Recording(rate, -1, rate / 4, 3);
  for (std::size_t i = 0; i < both.size(); ++i) both[i] += inverted[i];
  const PolarityOutcome outcome = ReadPolarity(both, rate);
  EXPECT_FALSE(outcome.reading);
  EXPECT_TRUE(outcome.unclear);
  // Shorter than a pulse.
  EXPECT_FALSE(ReadPolarity(std::vector<double>(100, 0.5), rate).reading);
}

}  // namespace
}  // namespace sonavel::analysis
