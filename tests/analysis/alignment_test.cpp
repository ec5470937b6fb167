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

namespace sonavel::analysis {
namespace {

// An exponential sweep from 20 Hz to 20 kHz of `seconds` at half scale, in
// 16 bits.
std::vector<double> Sweep(double seconds) {
  const auto n = static_cast<std::size_t>(seconds * 44100);
  const double rate = std::log(1000.0) / seconds;
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 44100;
    x[i] =
        std::round(16384 * std::sin(2 * std::numbers::pi * 20 / rate * (std::exp(rate * t) - 1))) /
        32768;
  }
  return x;
}

// The signal through a first-order highpass at `hz` (none for 0), after
// `lead` samples of silence, rounded to 16 bits at `gain`.
std::vector<double> Through(const std::vector<double>& signal, double gain, double hz,
                            std::size_t lead) {
  std::vector<double> r(lead, 0.0);
  const double a = hz > 0 ? 1 / (1 + 2 * std::numbers::pi * hz / 44100) : 1;
  double in = 0, out = 0;
  for (const double v : signal) {
    out = hz > 0 ? a * (out + v - in) : v;
    in = v;
    r.push_back(std::round(gain * out * 32768) / 32768);
  }
  r.insert(r.end(), 2000, 0.0);
  return r;
}

// Samples dropped, repeated or left silent in the recording of a sweep, on
// a path that is exact and on one that is not: each is found where it is,
// and a whole recording, even one through a filter that shifts the sweep's
// low end by hundreds of samples, has none.
TEST(TrackAlignment, FindsWhereTheRecordingLostOrGainedSamples) {
  const std::vector<double> sweep = Sweep(2);
  const std::size_t lead = 3000;
  struct Case {
    const char* what;
    double gain, highpass;
    std::int64_t at, count;  // samples dropped there (negative: repeated)
    std::vector<AlignmentBreak> breaks;
  };
  const std::vector<Case> cases = {
      {"whole", 1, 0, 0, 0, {}},
      {"whole at -3 dB", 0.7, 0, 0, 0, {}},
      {"whole through a highpass at 100 Hz", 1, 100, 0, 0, {}},
      {"11 dropped", 1, 0, 50000, 11, {{50000, -11}}},
      {"3 dropped", 1, 0, 40000, 3, {{40000, -3}}},
      {"44 dropped at -3 dB", 0.7, 0, 30000, 44, {{30000, -44}}},
      {"300 repeated", 1, 0, 22050, -300, {{22050, 300}}},
      {"300 repeated at -3 dB", 0.7, 0, 70000, -300, {{70000, 300}}},
      {"2000 dropped through the highpass", 1, 100, 60000, 2000, {{60000, -2000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> recording = Through(sweep, c.gain, c.highpass, lead);
    const auto at = static_cast<std::ptrdiff_t>(lead) + c.at;
    if (c.count > 0) {
      recording.erase(recording.begin() + at, recording.begin() + at + c.count);
    } else if (c.count < 0) {
      const std::vector<double> again(recording.begin() + at + c.count, recording.begin() + at);
      recording.insert(recording.begin() + at, again.begin(), again.end());
    }
    const AlignmentTrack track = TrackAlignment(recording, sweep, lead, 4410);
    EXPECT_EQ(track.breaks, c.breaks);
    EXPECT_TRUE(track.holes.empty());
    EXPECT_EQ(track.lostStart, 0);
    EXPECT_EQ(track.cutShort, 0);
    EXPECT_EQ(track.lastOffset, static_cast<std::int64_t>(lead) - c.count);
    if (c.highpass == 0) {
      // All but the piece the damage is in.
      EXPECT_GE(track.checked, std::ssize(sweep) - (c.count != 0 ? kTrackPiece : 0));
    }
  }
}

// Samples lost with time kept, zeros in their place: each such stretch is
// told where the signal sounds, and a path that only scales the signal down
// far, rounding its quiet stretches to zeros, has none.
TEST(TrackAlignment, FindsSilenceInTheSignalsPlace) {
  const std::vector<double> sweep = Sweep(1);
  std::vector<double> recording = Through(sweep, 1, 0, 500);
  for (const auto& [at, length] : {std::pair{10000, 30}, std::pair{30000, 2000}})
    std::fill_n(recording.begin() + 500 + at, length, 0.0);
  const AlignmentTrack track = TrackAlignment(recording, sweep, 500, 4410);
  EXPECT_EQ(track.holes, (std::vector<AlignmentHole>{{10000, 30}, {30000, 2000}}));
  EXPECT_TRUE(track.breaks.empty());
  // At -66 dB the sweep's low end rounds to runs of zeros at each crossing.
  EXPECT_TRUE(TrackAlignment(Through(sweep, 0.0005, 0, 500), sweep, 500, 4410).holes.empty());
}

// A recording that ends early, and one whose start came garbled: both told,
// by how many of the signal's samples.
TEST(TrackAlignment, TellsAStartLostAndARecordingCutShort) {
  const std::vector<double> sweep = Sweep(1);
  std::vector<double> recording = Through(sweep, 1, 0, 500);
  recording.resize(500 + 40000);
  EXPECT_EQ(TrackAlignment(recording, sweep, 500, 4410).cutShort, std::ssize(sweep) - 40000);
  recording = Through(sweep, 1, 0, 500);
  for (std::size_t i = 500; i < 500 + 1600; ++i) recording[i] = 0.3 * std::sin(i * 0.1);
  const AlignmentTrack garbled = TrackAlignment(recording, sweep, 500, 4410);
  EXPECT_EQ(garbled.lostStart, 2 * kTrackPiece);
  EXPECT_TRUE(garbled.breaks.empty());
}

}  // namespace
}  // namespace sonavel::analysis
