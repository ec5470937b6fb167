// The response of what a logarithmic sweep went through, on recordings made
// here from the sweep's law with a known delay, gain and distortion.

#include "analysis/sweep_response.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "analysis/impulse_response.h"
#include "signal/error.h"

namespace sonavel::test {
namespace {

using analysis::MeasureSweepResponse;
using analysis::ReadSweepLaw;
using analysis::SweepLaw;
using analysis::SweepResponse;

constexpr double kRate = 48000;

// x(t) = amplitude * sin(2*pi*F0*L*(exp(t/L) - 1)), L = T/ln(F1/F0).
std::vector<double> LogSweep(double f0, double f1, double seconds, double amplitude,
                             double rate = kRate) {
  const double l = seconds / std::log(f1 / f0);
  std::vector<double> x(static_cast<std::size_t>(std::llround(seconds * rate)));
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    x[i] = amplitude * std::sin(2 * std::numbers::pi * f0 * l * std::expm1(t / l));
  }
  return x;
}

TEST(SweepResponse, TheLawIsReadFromTheSweep) {
  const struct {
    double f0, f1, seconds;
  } cases[] = {{20, 20000, 5}, {100, 10000, 2}, {40, 400, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f0 << " to " << c.f1 << " Hz in " << c.seconds << " s");
    const SweepLaw law = ReadSweepLaw(LogSweep(c.f0, c.f1, c.seconds, 0.5), kRate, "ref");
    EXPECT_NEAR(law.startHz / c.f0, 1, 0.01);
    EXPECT_NEAR(law.endHz / c.f1, 1, 0.01);
    EXPECT_NEAR(law.rateSeconds / (c.seconds / std::log(c.f1 / c.f0)), 1, 0.01);
  }
  // A linear sweep, a tone and silence are not logarithmic sweeps.
  std::vector<double> linear(5 * 48000);
  for (std::size_t i = 0; i < linear.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    linear[i] = 0.5 * std::sin(2 * std::numbers::pi * (100 * t + 0.5 * 2000 * t * t));
  }
  std::vector<double> tone(48000);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5 * std::sin(0.1 * i);
  for (const auto& x : {linear, tone, std::vector<double>(48000, 0.0)}) {
    try {
      ReadSweepLaw(x, kRate, "ref.wav");
      ADD_FAILURE() << "read as a logarithmic sweep";
    } catch (const Error& error) {
      EXPECT_EQ(error.Message(), "ref.wav is not a logarithmic sweep");
    }
  }
}

// Sweeps of a fifth of a second and less: their stretches reach no sample
// outside them, and the law read from them deconvolves the sweep into a flat
// response.
TEST(SweepResponse, AShortSweepIsReadWithinItself) {
  const struct {
    double seconds, rate;
  } cases[] = {{0.19, 44100}, {0.2, 44100}, {0.21, 44100}, {0.23, 44100}, {0.1, 96000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.rate << " Hz");
    // Between tones of 5 kHz far louder than it, so that a read past its ends
    // shows.
    const std::vector<double> made = LogSweep(20, 20000, c.seconds, 0.5, c.rate);
    std::vector<double> padded(made.size() + 2 * 8192);
    for (std::size_t i = 0; i < padded.size(); ++i)
      padded[i] = 1e4 * std::sin(2 * std::numbers::pi * 5000 * static_cast<double>(i) / c.rate);
    std::copy(made.begin(), made.end(), padded.begin() + 8192);
    const std::span<const double> sweep(padded.data() + 8192, made.size());
    const SweepLaw law = ReadSweepLaw(sweep, c.rate, "ref");
    EXPECT_NEAR(law.rateSeconds / (c.seconds / std::log(1000.0)), 1, 0.02);
    EXPECT_NEAR(law.startHz / 20, 1, 0.05);
    EXPECT_NEAR(law.endHz / 20000, 1, 0.05);
    const SweepResponse r = *MeasureSweepResponse(sweep, sweep, law, c.rate);
    EXPECT_NEAR(r.delayMs, 0, 0.01);
    ASSERT_FALSE(r.response.empty());
    for (const auto& p : r.response) EXPECT_NEAR(p.db, 0.0, 0.05) << p.hz << " Hz";
  }
}

// What holds no sweep of the reference is refused, not measured: noise, a
// tone, a linear sweep, another logarithmic sweep, silence.
TEST(SweepResponse, ARecordingWithoutTheSweepIsRefused) {
  const std::vector<double> sweep = LogSweep(20, 20000, 2, 0.5);
  const std::size_t length = sweep.size() + 9600;
  std::vector<double> noise(length), tone(length), linear(length), other(length, 0.0),
      silence(length, 0.0);
  std::uint64_t state = 12345;
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    noise[i] = 0.5 * (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5);
    const double t = static_cast<double>(i) / kRate;
    tone[i] = 0.5 * std::sin(2 * std::numbers::pi * 1000 * t);
    linear[i] = 0.5 * std::sin(2 * std::numbers::pi * (20 * t + 0.5 * 10000 * t * t));
  }
  const std::vector<double> another = LogSweep(100, 5000, 1.5, 0.5);
  std::copy(another.begin(), another.end(), other.begin() + 4800);
  const SweepLaw law = ReadSweepLaw(sweep, kRate, "ref");
  for (const auto& [what, recording] :
       {std::pair{"noise", &noise}, std::pair{"a tone", &tone},
        std::pair{"a linear sweep", &linear}, std::pair{"another sweep", &other},
        std::pair{"silence", &silence}})
    EXPECT_FALSE(MeasureSweepResponse(*recording, sweep, law, kRate)) << what;
}

// A recording that ends before the last twentieth of the sweep, or begins
// after its first, has a response only where the sweep was while it ran, an
// octave inside the cut; one
// that holds half of it holds no sweep.
TEST(SweepResponse, ARecordingCutShortAnswersForWhatItHolds) {
  const std::vector<double> sweep = LogSweep(20, 20000, 4, 0.5);
  const SweepLaw law = ReadSweepLaw(sweep, kRate, "ref");
  const auto sweptAt = [](double share) { return 20 * std::pow(1000.0, share); };
  const auto cut = [&](double from, double to) {
    return std::vector<double>(sweep.begin() + static_cast<std::ptrdiff_t>(from * sweep.size()),
                               sweep.begin() + static_cast<std::ptrdiff_t>(to * sweep.size()));
  };
  const auto early = MeasureSweepResponse(cut(0, 0.95), sweep, law, kRate);
  const auto late = MeasureSweepResponse(cut(0.05, 1), sweep, law, kRate);
  ASSERT_TRUE(early && late);
  ASSERT_FALSE(early->response.empty() || late->response.empty());
  EXPECT_LT(early->response.front().hz, 21.5);
  // An octave inside the cut, where its ringing has died down.
  EXPECT_LE(early->response.back().hz, sweptAt(0.95) / 2);
  EXPECT_GT(early->response.back().hz, sweptAt(0.95) / 2.06);
  EXPECT_GE(late->response.front().hz, sweptAt(0.05) * 2);
  EXPECT_LT(late->response.front().hz, sweptAt(0.05) * 2.06);
  EXPECT_NEAR(late->delayMs, -200, 0.01);
  for (const auto* r : {&*early, &*late})
    for (const auto& p : r->response) EXPECT_NEAR(p.db, 0.0, 0.05) << p.hz << " Hz";
  EXPECT_FALSE(MeasureSweepResponse(cut(0, 0.5), sweep, law, kRate));
  EXPECT_FALSE(MeasureSweepResponse(cut(0.5, 1), sweep, law, kRate));
}

// A room mode at 50 Hz that rings for 1.5 s (60 dB down), beside the direct
// sound: h = delta + a*r^n*sin(w*n). The impulse response is taken past its
// decay, and the bass reads the mode's analytic magnitude.
TEST(SweepResponse, AReverberationIsTakenIntoTheNoise) {
  const double a = 0.02, w = 2 * std::numbers::pi * 50 / kRate;
  const double r = std::pow(10.0, -3 / (1.5 * kRate));
  const std::vector<double> sweep = LogSweep(20, 20000, 5, 0.5);
  std::vector<double> recording(sweep.size() + 4 * static_cast<std::size_t>(kRate), 0.0);
  // The mode's difference equation, beside the direct sound.
  double y1 = 0, y2 = 0, x1 = 0;
  for (std::size_t i = 0; i < recording.size(); ++i) {
    const double x = i < sweep.size() ? sweep[i] : 0.0;
    const double y = a * r * std::sin(w) * x1 + 2 * r * std::cos(w) * y1 - r * r * y2;
    recording[i] = x + y;
    y2 = y1, y1 = y, x1 = x;
  }
  const auto magnitudeSquared = [&](double hz) {
    const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * hz / kRate);
    const std::complex<double> mode =
        a * r * std::sin(w) * z / (1.0 - 2 * r * std::cos(w) * z + r * r * z * z);
    return std::norm(1.0 + mode);
  };
  // The band's mean power, as finely as the band needs.
  const auto band = [&](double hz) {
    const double half = std::exp2(0.5 / 24);
    double sum = 0;
    constexpr int kPoints = 2000;
    for (int i = 0; i < kPoints; ++i)
      sum += magnitudeSquared(hz / half + (hz * half - hz / half) * (i + 0.5) / kPoints);
    return sum / kPoints;
  };
  const SweepResponse m =
      *MeasureSweepResponse(recording, sweep, ReadSweepLaw(sweep, kRate, "ref"), kRate);
  EXPECT_GT(m.windowMs, 2500);
  EXPECT_LE(m.windowMs, 4000);
  const double reference = band(1000);
  for (const auto& p : m.response)
    if (p.hz < 200) {
      EXPECT_NEAR(p.db, 10 * std::log10(band(p.hz) / reference), 0.1) << p.hz << " Hz";
    }
}

// Deconvolved in pieces as it arrives, a recording gives the response one
// transform of it all gives: a delay, a room mode, and harmonics (those
// beside the mode within half a decibel, as their spectra are
// sampled more finely).
TEST(SweepResponse, PiecesGiveWhatOneTransformGives) {
  const double w = 2 * std::numbers::pi * 80 / kRate, r = std::pow(10.0, -3 / (0.5 * kRate));
  const std::vector<double> sweep = LogSweep(20, 20000, 2, 0.5);
  std::vector<double> recording(1234, 0.0);
  double y1 = 0, y2 = 0, x1 = 0;
  for (std::size_t i = 0; i < sweep.size() + 3 * static_cast<std::size_t>(kRate); ++i) {
    const double v = i < sweep.size() ? sweep[i] : 0.0;
    const double x = v + 0.004 * v * v + 0.016 * v * v * v;
    const double y = 0.05 * r * std::sin(w) * x1 + 2 * r * std::cos(w) * y1 - r * r * y2;
    recording.push_back(x + y);
    y2 = y1, y1 = y, x1 = x;
  }
  const SweepLaw law = ReadSweepLaw(sweep, kRate, "ref");
  const SweepResponse whole = *MeasureSweepResponse(recording, sweep, law, kRate);
  analysis::PiecewiseDeconvolution pieces(std::make_shared<analysis::InverseSweep>(sweep),
                                          static_cast<std::int64_t>(1.5 * kRate),
                                          static_cast<std::int64_t>(3 * kRate));
  for (const double v : recording) pieces.Add(v);
  const auto inPieces =
      analysis::ResponseOfImpulse(pieces.Finish(), static_cast<std::int64_t>(recording.size()),
                                  static_cast<std::int64_t>(sweep.size()), law, kRate);
  ASSERT_TRUE(inPieces);
  EXPECT_NEAR(inPieces->delayMs, whole.delayMs, 1e-4);
  EXPECT_NEAR(whole.delayMs, 1000 * 1234 / kRate, 0.01);
  EXPECT_NEAR(inPieces->windowMs, whole.windowMs, 20);
  std::vector<std::tuple<const std::vector<analysis::ResponsePoint>*,
                         const std::vector<analysis::ResponsePoint>*, double>>
      curves = {{&inPieces->response, &whole.response, 0.02}};
  ASSERT_EQ(inPieces->harmonics.size(), whole.harmonics.size());
  ASSERT_EQ(whole.harmonics.size(), 4u);
  for (std::size_t k = 0; k < whole.harmonics.size(); ++k)
    curves.emplace_back(&inPieces->harmonics[k], &whole.harmonics[k], 0.5);
  for (const auto& [got, want, within] : curves) {
    ASSERT_EQ(got->size(), want->size());
    ASSERT_FALSE(got->empty());
    for (std::size_t i = 0; i < got->size(); ++i) {
      EXPECT_EQ((*got)[i].hz, (*want)[i].hz);
      // The harmonics' lowest bands hold the sweep's abrupt start, which
      // the mode at 80 Hz rings on into the 4th's; what lies 80 dB down is
      // the noise of either.
      if ((got == &inPieces->response || (*got)[i].hz >= 30) && (*want)[i].db > -80) {
        EXPECT_NEAR((*got)[i].db, (*want)[i].db, within) << (*got)[i].hz << " Hz";
      }
    }
  }
  // The group delay within 0.5 %: the windows' ends differ by some
  // milliseconds, and the mode still rings there.
  ASSERT_EQ(inPieces->phase.size(), whole.phase.size());
  for (std::size_t i = 0; i < whole.phase.size(); ++i) {
    const double delay = whole.phase[i].groupDelayMs;
    EXPECT_NEAR(inPieces->phase[i].groupDelayMs, delay, std::max(0.01, 0.005 * delay))
        << whole.phase[i].hz << " Hz";
    EXPECT_NEAR(std::remainder(inPieces->phase[i].degrees - whole.phase[i].degrees, 360), 0, 0.5);
  }
  EXPECT_EQ(inPieces->impulseFirstLag, whole.impulseFirstLag);
}

// The sweep itself, 10 ms late and 6 dB down: a flat response, that delay,
// and no harmonics.
TEST(SweepResponse, ADelayedCopyIsFlatAndLate) {
  const auto sweep = LogSweep(20, 20000, 5, 0.5);
  std::vector<double> recording(480, 0.0);
  for (const double v : sweep) recording.push_back(0.5 * v);
  recording.resize(recording.size() + 4800, 0.0);
  const SweepResponse r =
      *MeasureSweepResponse(recording, sweep, ReadSweepLaw(sweep, kRate, "ref"), kRate);
  EXPECT_NEAR(r.delayMs, 10.0, 0.01);
  ASSERT_FALSE(r.response.empty());
  EXPECT_GE(r.response.front().hz, 20.0);
  EXPECT_LT(r.response.front().hz, 21.5);
  EXPECT_NEAR(r.response.back().hz, 19.5e3, 0.6e3);
  EXPECT_EQ(r.response.size(), static_cast<std::size_t>(
                                   std::floor(24 * std::log2(r.response.back().hz / 1000) + 0.5) -
                                   std::floor(24 * std::log2(r.response.front().hz / 1000) - 0.5)));
  for (const auto& p : r.response) EXPECT_NEAR(p.db, 0.0, 0.05) << p.hz << " Hz";
  ASSERT_EQ(r.harmonics.size(), 4u);
  for (const auto& curve : r.harmonics) {
    ASSERT_FALSE(curve.empty());
    for (const auto& p : curve) EXPECT_LT(p.db, -80) << p.hz << " Hz";
  }
}

// The phase and group delay of a known path: a delay of d samples alone,
// phase -360*f*d/rate and group delay d/rate; and behind it a first-order
// low-pass y[n] = (1 - p)*x[n] + p*y[n-1], whose response (1 - p)/(1 -
// p*e^-jw) has the phase -atan2(p*sin w, 1 - p*cos w) and the group delay
// (p*cos w - p^2)/(1 - 2p*cos w + p^2) samples. Its magnitude too, relative
// to 1 kHz.
TEST(SweepResponse, PhaseAndGroupDelayOfADelayAndALowPass) {
  const std::vector<double> sweep = LogSweep(20, 20000, 3, 0.5);
  const SweepLaw law = ReadSweepLaw(sweep, kRate, "ref");
  const struct {
    int delay;
    double cornerHz;  // 0: none
  } cases[] = {{37, 0}, {0, 0}, {100, 2000}, {5, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delay << " samples, low-pass at " << c.cornerHz << " Hz");
    const double p = c.cornerHz > 0 ? std::exp(-2 * std::numbers::pi * c.cornerHz / kRate) : 0.0;
    std::vector<double> recording(static_cast<std::size_t>(c.delay), 0.0);
    double y = 0;
    for (std::size_t i = 0; i < sweep.size() + 4800; ++i) {
      y = (1 - p) * (i < sweep.size() ? 0.5 * sweep[i] : 0.0) + p * y;
      recording.push_back(y);
    }
    const SweepResponse r = *MeasureSweepResponse(recording, sweep, law, kRate);
    const auto response = [&](double hz) {
      const double w = 2 * std::numbers::pi * hz / kRate;
      return (1 - p) / (1.0 - p * std::polar(1.0, -w)) * std::polar(1.0, -w * c.delay);
    };
    ASSERT_EQ(r.phase.size(), r.response.size());
    ASSERT_GT(r.phase.size(), 200u);
    for (std::size_t i = 0; i < r.phase.size(); ++i) {
      const double hz = r.phase[i].hz, w = 2 * std::numbers::pi * hz / kRate;
      ASSERT_EQ(hz, r.response[i].hz);
      const double degrees = std::arg(response(hz)) * 180 / std::numbers::pi;
      const double samples =
          c.delay + (p * std::cos(w) - p * p) / (1 - 2 * p * std::cos(w) + p * p);
      EXPECT_NEAR(std::remainder(r.phase[i].degrees - degrees, 360), 0, 0.01) << hz << " Hz";
      EXPECT_GT(r.phase[i].degrees, -180);
      EXPECT_LE(r.phase[i].degrees, 180);
      EXPECT_NEAR(r.phase[i].groupDelayMs, 1000 * samples / kRate, 0.0005) << hz << " Hz";
      EXPECT_NEAR(r.response[i].db, 20 * std::log10(std::abs(response(hz) / response(1000))), 0.02)
          << hz << " Hz";
    }
  }
}

// A memoryless nonlinearity y = x + a2*x^2 + a3*x^3 + a4*x^4 + a5*x^5 on a
// sweep of amplitude A. With sin^2 = (1 - cos 2t)/2, sin^3 = (3 sin t -
// sin 3t)/4, sin^4 = (3 - 4 cos 2t + cos 4t)/8 and sin^5 = (10 sin t - 5 sin 3t
// + sin 5t)/16, the fundamental is A + 3/4 a3 A^3 + 5/8 a5 A^5, the 2nd
// harmonic 1/2 a2 A^2 + 1/2 a4 A^4, the 3rd 1/4 a3 A^3 + 5/16 a5 A^5, the 4th
// 1/8 a4 A^4 and the 5th 1/16 a5 A^5. At 96 kHz a sweep to 9 kHz keeps the
// 5th harmonic below half the rate, so nothing folds back; each harmonic is
// read wherever it lies within the sweep.
TEST(SweepResponse, HarmonicsTwoToFiveOfAKnownNonlinearity) {
  constexpr double kFast = 96000;
  const double a = 0.5, a2 = 0.004, a3 = 0.016, a4 = 0.05, a5 = 0.1;
  const auto sweep = LogSweep(20, 9000, 4, a, kFast);
  std::vector<double> recording;
  for (const double v : sweep)
    recording.push_back(v + a2 * v * v + a3 * v * v * v + a4 * v * v * v * v +
                        a5 * v * v * v * v * v);
  recording.resize(recording.size() + 9600, 0.0);
  const SweepResponse r =
      *MeasureSweepResponse(recording, sweep, ReadSweepLaw(sweep, kFast, "ref"), kFast);
  const double a2p = a * a, a3p = a2p * a, a4p = a3p * a, a5p = a4p * a;
  const double fundamental = a + 0.75 * a3 * a3p + 0.625 * a5 * a5p;
  const double expected[] = {0.5 * a2 * a2p + 0.5 * a4 * a4p, 0.25 * a3 * a3p + 0.3125 * a5 * a5p,
                             0.125 * a4 * a4p, 0.0625 * a5 * a5p};
  ASSERT_EQ(r.harmonics.size(), 4u);
  for (int k = 2; k <= 5; ++k) {
    SCOPED_TRACE(testing::Message() << "harmonic " << k);
    const auto& curve = r.harmonics[static_cast<std::size_t>(k - 2)];
    const double db = 20 * std::log10(expected[k - 2] / fundamental);
    ASSERT_FALSE(curve.empty());
    EXPECT_GT(curve.back().hz, 0.95 * 9000 / 1.02 / k);
    for (const auto& p : curve)
      if (p.hz >= 30) {
        EXPECT_NEAR(p.db, db, 0.3) << p.hz << " Hz";
      }
  }
  for (const auto& p : r.response) EXPECT_NEAR(p.db, 0.0, 0.05) << p.hz << " Hz";
}

// The sweep's spectrum taken ahead gives the very response that taking it
// with the recording gives; one taken for another length is passed over.
TEST(SweepResponse, ASpectrumTakenAheadChangesNothing) {
  const std::vector<double> sweep = LogSweep(20, 20000, 2, 0.5);
  std::vector<double> recording(sweep.size() + 2000, 0.0);
  for (std::size_t i = 0; i < sweep.size(); ++i)
    recording[i + 100] = 0.25 * sweep[i] + 0.01 * sweep[i] * sweep[i];
  const SweepLaw law = ReadSweepLaw(sweep, kRate, "ref");
  const SweepResponse taken = *MeasureSweepResponse(recording, sweep, law, kRate);
  const analysis::SweepSpectrum ahead = analysis::TakeSweepSpectrum(sweep, recording.size());
  const analysis::SweepSpectrum otherLength =
      analysis::TakeSweepSpectrum(sweep, 4 * recording.size());
  ASSERT_NE(ahead.size, otherLength.size);
  for (const analysis::SweepSpectrum* spectrum : {&ahead, &otherLength}) {
    SCOPED_TRACE(spectrum->size);
    const SweepResponse r = *MeasureSweepResponse(recording, sweep, law, kRate, spectrum);
    EXPECT_EQ(r.delayMs, taken.delayMs);
    std::vector<std::pair<const std::vector<analysis::ResponsePoint>*,
                          const std::vector<analysis::ResponsePoint>*>>
        curves = {{&r.response, &taken.response}};
    for (std::size_t k = 0; k < taken.harmonics.size(); ++k)
      curves.emplace_back(&r.harmonics[k], &taken.harmonics[k]);
    for (const auto& [got, want] : curves) {
      ASSERT_EQ(got->size(), want->size());
      ASSERT_FALSE(got->empty());
      for (std::size_t i = 0; i < got->size(); ++i) {
        EXPECT_EQ((*got)[i].hz, (*want)[i].hz);
        EXPECT_EQ((*got)[i].db, (*want)[i].db);
      }
    }
  }
}

}  // namespace
}  // namespace sonavel::test
