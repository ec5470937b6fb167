#include "measurement/measurement_plots.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>

#include "analysis/real_fft.h"

namespace sonavel::measurement {

namespace {

// The spectrum's stretch: enough for a bin of a few hertz.
constexpr std::size_t kSpectrumSize = std::size_t{1} << 15;
constexpr int kHighestMarked = 5;

PlotAxis FrequencyAxis() {
  PlotAxis axis;
  axis.unit = "Hz";
  axis.low = kPlotLowHz;
  axis.high = kPlotHighHz;
  axis.logarithmic = true;
  return axis;
}

PlotAxis LinearAxis(std::string unit, double low, double high, double step) {
  PlotAxis axis;
  axis.unit = std::move(unit);
  axis.low = low;
  axis.high = high;
  axis.step = step;
  return axis;
}

std::string Titled(const std::string& name, const std::string& what) {
  if (name.empty()) {
    std::string title = what;
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    return title;
  }
  return name + ": " + what;
}

// "2nd", "3rd", "4th", ...
std::string Ordinal(int k) {
  return std::to_string(k) + (k == 2 ? "nd" : k == 3 ? "rd" : "th");
}

// In (-180, 180].
double WrappedDegrees(double degrees) {
  return degrees - 360 * std::ceil(degrees / 360 - 0.5);
}

// The step of 1, 2 or 5 times a power of ten that cuts `span` into at most
// `lines` pieces.
double GridStep(double span, int lines) {
  const double power = std::pow(10, std::floor(std::log10(span / lines)));
  for (const double factor : {1.0, 2.0, 5.0})
    if (span / (factor * power) <= lines) return factor * power;
  return 10 * power;
}

PlotSeries SeriesOf(const std::vector<analysis::ResponsePoint>& points, int ink,
                    std::string label) {
  PlotSeries series{std::move(label), {}, ink};
  for (const analysis::ResponsePoint& p : points) series.points.push_back({p.hz, p.db});
  return series;
}

}  // namespace

std::vector<PlotPanel> ResponsePanels(const analysis::SweepResponse& response,
                                      const std::string& name) {
  PlotPanel magnitude;
  magnitude.title = Titled(name, "response");
  magnitude.x = FrequencyAxis();
  magnitude.series = {SeriesOf(response.response, 0, "response")};
  for (std::size_t i = 0; i < response.harmonics.size(); ++i)
    magnitude.series.push_back(SeriesOf(response.harmonics[i], static_cast<int>(i) + 1,
                                        Ordinal(static_cast<int>(i) + 2) + " harmonic"));
  // From above the response's highest point down to the lowest point of any
  // curve, at most 120 dB down, on a grid of 6 or 12 dB through 0 dB.
  double highest = 0, lowest = -24;
  for (const PlotSeries& series : magnitude.series)
    for (const PlotPoint& p : series.points) {
      if (&series == &magnitude.series.front()) highest = std::max(highest, p.y);
      lowest = std::min(lowest, p.y);
    }
  const double step = highest - std::max(lowest, -120.0) > 60 ? 12 : 6;
  magnitude.y = LinearAxis("dB", step * std::floor(std::max(lowest, -120.0) / step),
                           step * std::ceil((highest + 1) / step), step);

  // The phase turns by 360 degrees every 1/delay Hz: less the delay, what
  // the path does besides delaying shows. The curve breaks where it wraps.
  PlotPanel phase;
  char title[64];
  std::snprintf(title, sizeof title, "phase, less the delay of %.3f ms", response.delayMs);
  phase.title = Titled(name, title);
  phase.x = FrequencyAxis();
  phase.y = LinearAxis("degrees", -180, 180, 45);
  PlotSeries turned{"phase", {}, 0};
  PlotSeries delay{"group delay", {}, 0};
  for (const analysis::PhasePoint& p : response.phase) {
    const double degrees = WrappedDegrees(p.degrees + 360 * p.hz * response.delayMs / 1000);
    if (!turned.points.empty() && std::fabs(degrees - turned.points.back().y) > 180)
      turned.points.push_back({p.hz, std::numeric_limits<double>::quiet_NaN()});
    turned.points.push_back({p.hz, degrees});
    delay.points.push_back({p.hz, p.groupDelayMs});
  }
  phase.series.push_back(std::move(turned));

  PlotPanel group;
  group.title = Titled(name, "group delay");
  group.x = FrequencyAxis();
  // Around the values there are, within 100 ms before the delay and 500 ms
  // after it (a room's modes), on a grid of 1, 2 or 5 times a power of ten.
  double least = response.delayMs, most = response.delayMs;
  for (const PlotPoint& p : delay.points) {
    least = std::min(least, std::max(p.y, response.delayMs - 100));
    most = std::max(most, std::min(p.y, response.delayMs + 500));
  }
  if (most - least < 1) least -= 0.5, most += 0.5;
  const double gridStep = GridStep(most - least, 8);
  group.y = LinearAxis("ms", gridStep * std::floor(least / gridStep),
                       gridStep * std::ceil(most / gridStep), gridStep);
  group.series.push_back(std::move(delay));
  return {magnitude, phase, group};
}

PlotPanel SpectrumPanel(std::span<const double> samples, int rate, std::optional<double> toneHz,
                        const std::string& name, int columns) {
  PlotPanel panel;
  panel.title = Titled(name, "spectrum");
  panel.x = FrequencyAxis();
  panel.y = LinearAxis("dBFS", -160, 0, 20);
  // The middle of the recording through a Blackman-Harris window, which keeps
  // a tone's skirts some 90 dB down.
  const std::size_t n = std::min(samples.size(), kSpectrumSize);
  const std::span<const double> middle = samples.subspan((samples.size() - n) / 2, n);
  std::vector<double> windowed(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double w =
        0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    windowed[i] = middle[i] * w;
    sum += w;
  }
  PlotSeries curve{"spectrum", {}, 0};
  if (n >= 2) {
    const std::size_t size = analysis::PowerOfTwoAtLeast(n);
    const std::vector<std::complex<double>> spectrum = analysis::RealSpectrum(windowed, size);
    const auto binHz = static_cast<double>(rate) / static_cast<double>(size);
    const auto dbAt = [&](std::size_t k) {
      return 20 * std::log10(std::max(2 * std::abs(spectrum[k]) / sum, 1e-12));
    };
    // The loudest bin of every column, so that a dense top decade reads as
    // its peaks.
    const double span = std::log10(kPlotHighHz / kPlotLowHz);
    std::map<int, PlotPoint> loudest;
    for (std::size_t k = 1; k < spectrum.size(); ++k) {
      const double hz = static_cast<double>(k) * binHz;
      if (hz < kPlotLowHz || hz > kPlotHighHz) continue;
      const double db = dbAt(k);
      const int column = static_cast<int>(columns * std::log10(hz / kPlotLowHz) / span);
      auto [it, added] = loudest.try_emplace(column, PlotPoint{hz, db});
      if (!added && db > it->second.y) it->second = {hz, db};
    }
    for (const auto& [column, point] : loudest) curve.points.push_back(point);
    // Each component at the loudest bin within two of its frequency: the
    // window's main lobe.
    for (int k = 1; toneHz && k <= kHighestMarked; ++k) {
      const double hz = k * *toneHz;
      if (!(hz < 0.5 * rate) || hz < kPlotLowHz || hz > kPlotHighHz) break;
      const auto centre = static_cast<std::size_t>(std::llround(hz / binHz));
      double db = -1e9;
      for (std::size_t b = centre > 2 ? centre - 2 : 1; b <= centre + 2 && b < spectrum.size(); ++b)
        db = std::max(db, dbAt(b));
      panel.marks.push_back({{hz, db}, k == 1 ? "f" : std::to_string(k) + "f"});
    }
  }
  panel.series.push_back(std::move(curve));
  return panel;
}

}  // namespace sonavel::measurement
