#include "measurement/measurement_plots.h"

#include <algorithm>
#include <cmath>
#include <complex>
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
  magnitude.series = {SeriesOf(response.response, 0, "response"),
                      SeriesOf(response.h2, 1, "2nd harmonic"),
                      SeriesOf(response.h3, 2, "3rd harmonic")};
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
  return {magnitude};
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
