// Finding a sent signal in a recording of it: the exact lag for a steady tone
// (whose neighbouring periods correlate almost as well), at any gain and
// under noise, and none where the signal is not.

#include "analysis/alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace sonavel::analysis {
namespace {

std::vector<double> Tone(double hz, std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = 0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 44100);
  return x;
}

// `signal` at `gain` after `lead` samples of noise at `noise`, with noise
// after it for `trail` samples.
std::vector<double> Recording(const std::vector<double>& signal, std::size_t lead,
                              std::size_t trail, double gain, double noise) {
  std::mt19937 random(7);
  std::normal_distribution<double> normal(0, noise);
  std::vector<double> r(lead + signal.size() + trail);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = noise > 0 ? normal(random) : 0;
  for (std::size_t i = 0; i < signal.size(); ++i) r[lead + i] += gain * signal[i];
  return r;
}

TEST(Align, FindsTheExactLag) {
  struct Case {
    const char* what;
    std::vector<double> signal;
    std::size_t lead;
    double gain, noise;
  };
  std::vector<double> chirp(20000);
  for (std::size_t i = 0; i < chirp.size(); ++i)
    chirp[i] = std::sin(2 * std::numbers::pi * (50 + 0.5 * static_cast<double>(i)) *
                        static_cast<double>(i) / 44100);
  const std::vector<Case> cases = {
      {"a 997 Hz tone, as sent", Tone(997, 44100), 1234, 1.0, 0},
      {"a 997 Hz tone at -18 dB", Tone(997, 44100), 1234, 0.125, 0},
      {"a 100 Hz tone under noise 40 dB down", Tone(100, 44100), 3001, 1.0, 0.005},
      {"a sweep at the recording's start", chirp, 0, 0.7, 0},
      {"a sweep after a second", chirp, 44100, 2.0, 0.01},
  };
  for (const Case& c : cases) {
    const std::optional<Alignment> found =
        Align(Recording(c.signal, c.lead, 2000, c.gain, c.noise), c.signal);
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->offset, static_cast<std::int64_t>(c.lead)) << c.what;
    EXPECT_GT(found->correlation, c.noise > 0 ? 0.99 : 0.999999) << c.what;
  }
}

// A signal prepared for recordings of one length finds the same lag in
// shorter ones and in longer ones, whose transform it takes anew; and one
// that ends a period short of a steady tone's end is not mistaken for it.
TEST(Align, APreparedSignalFindsTheSameLagInRecordingsOfAnyLength) {
  const std::vector<double> signal = Tone(441, 44100);  // 100 samples a period
  const AlignmentSignal prepared(signal, 50000);
  for (const std::size_t lead : {0, 700, 5000, 60000}) {
    SCOPED_TRACE(lead);
    const std::vector<double> recording = Recording(signal, lead, 300, 0.5, 0);
    const std::optional<Alignment> found = prepared.Find(recording);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->offset, static_cast<std::int64_t>(lead));
    const std::optional<Alignment> alone = Align(recording, signal);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->offset, found->offset);
    EXPECT_DOUBLE_EQ(alone->correlation, found->correlation);
  }
}

TEST(Align, FindsNothingWhereTheSignalIsNot) {
  const std::vector<double> signal = Tone(997, 22050);
  EXPECT_FALSE(Align(std::vector<double>(50000, 0.0), signal)) << "silence";
  EXPECT_FALSE(Align(Recording({}, 50000, 0, 1, 0.1), signal)) << "noise alone";
  EXPECT_FALSE(Align(Recording(Tone(3000, 22050), 100, 100, 1, 0), signal)) << "another tone";
  EXPECT_FALSE(Align({}, signal)) << "no recording";
}

}  // namespace
}  // namespace sonavel::analysis
