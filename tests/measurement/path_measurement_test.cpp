// A path measured end to end without a sound server: the output and the
// input are one path of the test's own, which records what is played after
// some silence, changed as the path changes it.

#include "measurement/path_measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "signal/error.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "signal/sweep_law.h"

namespace sonavel::test {
namespace {

using Pcm = std::vector<std::int16_t>;

// Plays into its own recording: 1000 frames of silence are there from the
// start, and what is played arrives, through `change`, once it is played,
// with 4800 frames of silence after it.
class Loopback : public measurement::PlayedOutput, public InputBackend {
 public:
  explicit Loopback(std::function<Pcm(const Pcm&)> change) : change_(std::move(change)) {}

  void Play(const SignalBuffer& buffer) override {
    const auto* samples = reinterpret_cast<const std::int16_t*>(buffer.Data());
    const Pcm changed = change_(Pcm(samples, samples + buffer.Size() / 2));
    recorded_.insert(recorded_.end(), changed.begin(), changed.end());
    recorded_.resize(recorded_.size() + 4800, 0);
    played_ = Capture::Clock::now();
  }
  bool Done() const override { return true; }
  std::string Failure() const override { return ""; }
  void Stop() override {}
  void WaitForQuiet() override {}

  std::vector<InputInfo> ListInputs() override { return {{"loop", "The loop"}}; }
  std::unique_ptr<Capture> Open(const std::string&, unsigned, unsigned) override {
    struct Recording : Capture {
      const Loopback& loop;
      explicit Recording(const Loopback& l) : loop(l) {}
      std::int64_t Frames() const override { return std::ssize(loop.recorded_); }
      Clock::time_point ArrivalOf(std::int64_t) const override { return loop.played_; }
      Pcm Samples() const override { return loop.recorded_; }
      std::string Failure() const override { return ""; }
      Pcm Stop() override { return loop.recorded_; }
    };
    return std::make_unique<Recording>(*this);
  }

 private:
  std::function<Pcm(const Pcm&)> change_;
  Pcm recorded_ = Pcm(1000, 0);
  Capture::Clock::time_point played_ = Capture::Clock::now();
};

constexpr SignalFormat kFormat{44100, 1, SampleEncoding::kInteger16};

measurement::PathMeasurement Measured(const SignalDefinition& parameters, Loopback& loop) {
  return measurement::MeasurePath({parameters, kFormat, &loop, &loop, "loop", "the loop"});
}

SignalDefinition Tone(int hz, int samples, long double level) {
  SignalDefinition tone;
  tone.Source = ToneSource{hz, hz, Waveform::kSine, SweepLaw::kLinear};
  tone.SampleCount = samples;
  tone.Gain = GainOf(level);
  return tone;
}

SignalDefinition Sweep(int f0, int f1, int samples, SweepLaw law) {
  SignalDefinition sweep = Tone(f0, samples, -6);
  sweep.Source = ToneSource{f0, f1, Waveform::kSine, law};
  return sweep;
}

// Every sample back as it was sent: transparent, every piece checked, no
// gain; a sweep gives its flat response, in place, with the harmonics.
TEST(PathMeasurement, APathThatChangesNothingIsTransparent) {
  Loopback loop([](const Pcm& x) { return x; });
  const measurement::PathMeasurement m =
      Measured(Sweep(20, 20000, 88200, SweepLaw::kLogarithmic), loop);
  EXPECT_FALSE(m.firstDifference);
  EXPECT_EQ(m.checkedPercent, 100);
  EXPECT_NEAR(m.gainDb, 0, 1e-9);
  EXPECT_TRUE(m.sweep);
  ASSERT_TRUE(m.recording.response);
  EXPECT_NEAR(m.recording.response->delayMs, 0, 0.01);
  ASSERT_GT(m.recording.response->response.size(), 200u);
  for (const auto& p : m.recording.response->response) EXPECT_NEAR(p.db, 0, 0.01) << p.hz;
  EXPECT_EQ(m.recording.response->harmonics.size(), 4u);
  // The sweep played, lined up: 2205 frames of silence before it (50 ms),
  // the path's own 1000 ahead of those.
  EXPECT_EQ(m.aligned.size(), 88200u);
  EXPECT_EQ(m.rate, 44100);
}

// Every sample halved (rounded to the nearest): not transparent from the
// first sample that is not 0, 6.02 dB down, and the tone as it was.
TEST(PathMeasurement, AHalvingPathHasItsGain) {
  Loopback loop([](const Pcm& x) {
    Pcm y;
    for (const std::int16_t v : x) y.push_back(static_cast<std::int16_t>(std::lround(v / 2.0)));
    return y;
  });
  const SignalDefinition tone = Tone(997, 44100, -6);
  const measurement::PathMeasurement m = Measured(tone, loop);
  SignalBuffer sent(kFormat);
  GenerateSignal(tone, sent);
  const auto* samples = reinterpret_cast<const std::int16_t*>(sent.Data());
  std::int64_t changed = 0;
  while (std::lround(samples[changed] / 2.0) == samples[changed]) ++changed;
  ASSERT_TRUE(m.firstDifference);
  EXPECT_EQ(*m.firstDifference, changed);
  EXPECT_NEAR(m.gainDb, -6.02, 0.01);
  EXPECT_FALSE(m.sweep);
  ASSERT_TRUE(m.recording.tone);
  EXPECT_NEAR(m.recording.tone->frequency, 997, 0.001);
}

// What a path lost or added is told by the first place, and nothing is
// measured; a path that gives nothing back is told so.
TEST(PathMeasurement, WhatThePathLostIsToldAndNothingMeasured) {
  // 30 samples of a linear sweep dropped half a second in: after the 50 ms
  // of silence ahead of it.
  const int lead = 2205;
  const struct {
    std::function<Pcm(const Pcm&)> change;
    std::string told;
  } cases[] = {
      {[&](Pcm x) {
         x.erase(x.begin() + lead + 22050, x.begin() + lead + 22080);
         return x;
       },
       "The recording of the loop lost 30 samples of the signal at sample 22050 (500.0 ms)"},
      {[&](Pcm x) {
         x.insert(x.begin() + lead + 22050, x.begin() + lead + 22050, x.begin() + lead + 22080);
         return x;
       },
       "The recording of the loop has 30 samples that were not sent, at sample 22080 (500.7 "
       "ms) of the signal"},
      {[](const Pcm& x) { return Pcm(x.size(), 0); }, "no sound of the signal arrived at the loop"},
  };
  for (const auto& c : cases) {
    Loopback loop(c.change);
    try {
      Measured(Sweep(200, 8000, 44100, SweepLaw::kLinear), loop);
      ADD_FAILURE() << "measured: " << c.told;
    } catch (const Error& error) {
      EXPECT_EQ(error.Message(), c.told);
    }
  }
}

}  // namespace
}  // namespace sonavel::test
