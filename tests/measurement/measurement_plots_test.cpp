// The pictures as values: what a response's and a spectrum's panels hold,
// checked against the numbers they are made from.

#include "measurement/measurement_plots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace sonavel::test {
namespace {

using measurement::PlotPanel;

// A response 1 ms late, flat, whose phase less that delay rises by 2
// degrees a band from -170 degrees, so that it wraps past 180 once; group delay 1 ms,
// and 2 ms at the last band; harmonics at -60 dB.
analysis::SweepResponse LateResponse() {
  analysis::SweepResponse r;
  r.delayMs = 1;
  r.harmonics.resize(4);
  for (int i = -100; i <= 100; ++i) {
    const double hz = 1000 * std::exp2(i / 24.0);
    const double turned = -170 + 2 * (i + 100);
    r.response.push_back({hz, i == 0 ? 0.0 : -0.5});
    r.phase.push_back({hz, std::remainder(turned - 360 * hz * 0.001, 360), i == 100 ? 2.0 : 1.0});
    for (auto& h : r.harmonics) h.push_back({hz, -60});
  }
  return r;
}

TEST(MeasurementPlots, AResponseHasItsMagnitudePhaseAndGroupDelay) {
  const analysis::SweepResponse r = LateResponse();
  const std::vector<PlotPanel> panels = measurement::ResponsePanels(r, "Channel 2");
  ASSERT_EQ(panels.size(), 3u);
  const PlotPanel &magnitude = panels[0], &phase = panels[1], &group = panels[2];
  EXPECT_EQ(magnitude.title, "Channel 2: response");
  EXPECT_EQ(phase.title, "Channel 2: phase, less the delay of 1.000 ms");
  EXPECT_EQ(group.title, "Channel 2: group delay");
  for (const PlotPanel& panel : panels) {
    EXPECT_TRUE(panel.x.logarithmic);
    EXPECT_EQ(panel.x.low, 20);
    EXPECT_EQ(panel.x.high, 20000);
  }

  ASSERT_EQ(magnitude.series.size(), 5u);
  const char* labels[] = {"response", "2nd harmonic", "3rd harmonic", "4th harmonic",
                          "5th harmonic"};
  for (std::size_t s = 0; s < 5; ++s) {
    EXPECT_EQ(magnitude.series[s].label, labels[s]);
    EXPECT_EQ(magnitude.series[s].ink, static_cast<int>(s));
    ASSERT_EQ(magnitude.series[s].points.size(), r.response.size());
    for (std::size_t i = 0; i < r.response.size(); ++i) {
      EXPECT_EQ(magnitude.series[s].points[i].x, r.response[i].hz);
      EXPECT_EQ(magnitude.series[s].points[i].y, s == 0 ? r.response[i].db : -60);
    }
  }
  // Down to the lowest curve, 60 dB, on a grid of 6 dB, from above the
  // response's highest point.
  EXPECT_EQ(magnitude.y.unit, "dB");
  EXPECT_EQ(magnitude.y.low, -60);
  EXPECT_EQ(magnitude.y.high, 6);
  EXPECT_EQ(magnitude.y.step, 6);

  // Less the delay, the phase is what was added to it, wrapped into
  // (-180, 180]: one break where it wraps.
  EXPECT_EQ(phase.y.low, -180);
  EXPECT_EQ(phase.y.high, 180);
  ASSERT_EQ(phase.series.size(), 1u);
  const auto& points = phase.series[0].points;
  ASSERT_EQ(points.size(), r.phase.size() + 1);
  std::size_t breaks = 0;
  for (std::size_t i = 0, band = 0; i < points.size(); ++i) {
    if (std::isnan(points[i].y)) {
      ++breaks;
      EXPECT_EQ(band, 176u);  // where -170 + 2 * band passes 180
      continue;
    }
    const double added = -170.0 + 2 * static_cast<double>(band);
    EXPECT_NEAR(points[i].y, added > 180 ? added - 360 : added, 1e-6) << band;
    EXPECT_EQ(points[i].x, r.phase[band].hz);
    ++band;
  }
  EXPECT_EQ(breaks, 1u);

  ASSERT_EQ(group.series.size(), 1u);
  ASSERT_EQ(group.series[0].points.size(), r.phase.size());
  EXPECT_EQ(group.series[0].points.back().y, 2.0);
  EXPECT_EQ(group.y.unit, "ms");
  EXPECT_LE(group.y.low, 1.0);
  EXPECT_GE(group.y.high, 2.0);
  EXPECT_LE((group.y.high - group.y.low) / group.y.step, 8.0 + 1e-9);
}

// A sine of half full scale on a bin of the 32768-point spectrum reads -6.02
// dBFS there, its 3rd harmonic at -46.02 dBFS; each of the tone's first five
// components is marked at the spectrum's level, the others far down.
TEST(MeasurementPlots, ASpectrumMarksTheToneAndItsHarmonics) {
  constexpr int kRate = 48000;
  const double hz = kRate * 683.0 / 32768;
  std::vector<double> x(2 * kRate);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = 2 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
    x[i] = 0.5 * std::sin(t) + 0.005 * std::sin(3 * t);
  }
  const PlotPanel panel = measurement::SpectrumPanel(x, kRate, hz, "", 712);
  EXPECT_EQ(panel.title, "Spectrum");
  EXPECT_EQ(panel.y.unit, "dBFS");
  ASSERT_EQ(panel.series.size(), 1u);
  const auto& points = panel.series[0].points;
  ASSERT_GT(points.size(), 300u);
  EXPECT_LE(points.size(), 713u) << "a point a column";
  const auto loudest = std::max_element(points.begin(), points.end(),
                                        [](const auto& a, const auto& b) { return a.y < b.y; });
  EXPECT_NEAR(loudest->x, hz, 1e-9);
  EXPECT_NEAR(loudest->y, -6.0206, 0.001);
  for (std::size_t i = 1; i < points.size(); ++i) EXPECT_GT(points[i].x, points[i - 1].x);
  ASSERT_EQ(panel.marks.size(), 5u);
  const char* labels[] = {"f", "2f", "3f", "4f", "5f"};
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(panel.marks[k].label, labels[k]);
    EXPECT_NEAR(panel.marks[k].at.x, (k + 1) * hz, 1e-9);
  }
  EXPECT_NEAR(panel.marks[0].at.y, -6.0206, 0.001);
  EXPECT_NEAR(panel.marks[2].at.y, -46.0206, 0.001);
  for (const std::size_t k : {1, 3, 4}) EXPECT_LT(panel.marks[k].at.y, -150);
}

}  // namespace
}  // namespace sonavel::test
