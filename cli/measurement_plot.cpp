#include "cli/measurement_plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <vector>

#include "analysis/real_fft.h"
#include "files/file_output.h"
#include "signal/error.h"

namespace sonavel::cli {
namespace {

constexpr double kWidth = 800, kHeight = 450;
constexpr double kLeft = 64, kRight = 24, kTop = 40, kBottom = 48;
constexpr double kLowHz = 20, kHighHz = 20000;
// The spectrum's stretch: enough for a bin of a few hertz.
constexpr std::size_t kSpectrumSize = std::size_t{1} << 15;

struct Colour {
  double r, g, b;
};
constexpr Colour kInk{0.15, 0.15, 0.18};
constexpr Colour kGrid{0.86, 0.87, 0.90};
constexpr Colour kFundamental{0.10, 0.35, 0.75};
constexpr Colour kSecond{0.85, 0.40, 0.10};
constexpr Colour kThird{0.15, 0.60, 0.30};

struct Curve {
  std::vector<std::pair<double, double>> points;  // Hz, dB
  Colour colour;
  std::string label;
};

std::string Label(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

class Plot {
 public:
  Plot(double lowDb, double highDb, double stepDb, std::string title, std::string unit)
      : lowDb_(lowDb),
        highDb_(highDb),
        stepDb_(stepDb),
        title_(std::move(title)),
        unit_(std::move(unit)) {}

  void Draw(cairo_t* cr, const std::vector<Curve>& curves) const {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    Grid(cr);
    cairo_save(cr);
    cairo_rectangle(cr, kLeft, kTop, kWidth - kLeft - kRight, kHeight - kTop - kBottom);
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (auto it = curves.rbegin(); it != curves.rend(); ++it) {
      if (it->points.empty()) continue;
      cairo_set_source_rgb(cr, it->colour.r, it->colour.g, it->colour.b);
      cairo_set_line_width(cr, it == curves.rend() - 1 ? 2.0 : 1.5);
      bool first = true;
      for (const auto& [hz, db] : it->points) {
        if (first)
          cairo_move_to(cr, X(hz), Y(db));
        else
          cairo_line_to(cr, X(hz), Y(db));
        first = false;
      }
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    Legend(cr, curves);
  }

 private:
  double X(double hz) const {
    return kLeft +
           (kWidth - kLeft - kRight) * std::log10(hz / kLowHz) / std::log10(kHighHz / kLowHz);
  }
  double Y(double db) const {
    return kTop + (kHeight - kTop - kBottom) * (highDb_ - db) / (highDb_ - lowDb_);
  }

  void Text(cairo_t* cr, const std::string& text, double x, double y, double alignX) const {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - alignX * extents.x_advance, y);
    cairo_show_text(cr, text.c_str());
  }

  void Grid(cairo_t* cr) const {
    cairo_set_line_width(cr, 1);
    // Hz: a line at 1, 2 and 5 of every decade, labelled; thin ones between.
    for (double decade = 10; decade <= 10000; decade *= 10) {
      for (int m = 1; m <= 9; ++m) {
        const double hz = decade * m;
        if (hz < kLowHz || hz > kHighHz) continue;
        const bool labelled = m == 1 || m == 2 || m == 5;
        cairo_set_source_rgb(cr, kGrid.r, kGrid.g, kGrid.b);
        if (!labelled) cairo_set_source_rgb(cr, 0.93, 0.94, 0.95);
        cairo_move_to(cr, std::round(X(hz)) + 0.5, kTop);
        cairo_line_to(cr, std::round(X(hz)) + 0.5, kHeight - kBottom);
        cairo_stroke(cr);
        if (labelled) {
          cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
          Text(cr, hz >= 1000 ? Label("%gk", hz / 1000) : Label("%g", hz), X(hz),
               kHeight - kBottom + 16, 0.5);
        }
      }
    }
    cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
    Text(cr, "Hz", (kLeft + kWidth - kRight) / 2, kHeight - 10, 0.5);
    // dB: every step, labelled.
    for (double db = highDb_; db >= lowDb_ - 1e-9; db -= stepDb_) {
      cairo_set_source_rgb(cr, kGrid.r, kGrid.g, kGrid.b);
      cairo_move_to(cr, kLeft, std::round(Y(db)) + 0.5);
      cairo_line_to(cr, kWidth - kRight, std::round(Y(db)) + 0.5);
      cairo_stroke(cr);
      cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
      Text(cr, Label("%g", db), kLeft - 6, Y(db) + 4, 1.0);
    }
    cairo_save(cr);
    cairo_translate(cr, 20, (kTop + kHeight - kBottom) / 2);
    cairo_rotate(cr, -std::numbers::pi / 2);
    Text(cr, unit_, 0, 0, 0.5);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
    cairo_rectangle(cr, kLeft + 0.5, kTop + 0.5, kWidth - kLeft - kRight - 1,
                    kHeight - kTop - kBottom - 1);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 14);
    Text(cr, title_, kLeft, kTop - 14, 0);
    cairo_set_font_size(cr, 12);
  }

  void Legend(cairo_t* cr, const std::vector<Curve>& curves) const {
    double x = kWidth - kRight;
    for (auto it = curves.rbegin(); it != curves.rend(); ++it) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr, it->label.c_str(), &extents);
      x -= extents.x_advance;
      cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
      cairo_move_to(cr, x, kTop - 14);
      cairo_show_text(cr, it->label.c_str());
      cairo_set_source_rgb(cr, it->colour.r, it->colour.g, it->colour.b);
      cairo_set_line_width(cr, 2.5);
      cairo_move_to(cr, x - 24, kTop - 18);
      cairo_line_to(cr, x - 6, kTop - 18);
      cairo_stroke(cr);
      x -= 40;
    }
  }

  double lowDb_, highDb_, stepDb_;
  std::string title_, unit_;
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Cairo's stream writers append to this.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// The picture is drawn in memory and saved as the signal files are: whole,
// or the file at the name stays as it was.
void Write(const Plot& plot, const std::vector<Curve>& curves, const std::string& fileName) {
  const bool svg = EndsWith(fileName, ".svg");
  std::vector<std::uint8_t> bytes;
  cairo_surface_t* surface =
      svg ? cairo_svg_surface_create_for_stream(Append, &bytes, kWidth, kHeight)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth),
                                       static_cast<int>(kHeight));
  cairo_t* cr = cairo_create(surface);
  plot.Draw(cr, curves);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && !svg)
    status = cairo_surface_write_to_png_stream(surface, Append, &bytes);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // The fonts cairo found stay cached for the life of the process; a picture
  // is drawn once, so they are let go at once (fontconfig starts again should
  // another be drawn).
  cairo_debug_reset_static_data();
  FcFini();
  if (status != CAIRO_STATUS_SUCCESS)
    throw Error("The plot cannot be written: " + fileName + ": " + cairo_status_to_string(status));
  WriteWholeFile(fileName, {Bytes(bytes.data(), bytes.size())});
}

Curve CurveOf(const std::vector<analysis::ResponsePoint>& points, Colour colour,
              std::string label) {
  Curve curve{{}, colour, std::move(label)};
  for (const analysis::ResponsePoint& p : points) curve.points.emplace_back(p.hz, p.db);
  return curve;
}

}  // namespace

bool IsPlotName(const std::string& fileName) {
  return EndsWith(fileName, ".png") || EndsWith(fileName, ".svg");
}

void PlotResponse(const analysis::SweepResponse& response, const std::string& fileName) {
  const std::vector<Curve> curves = {CurveOf(response.response, kFundamental, "response"),
                                     CurveOf(response.h2, kSecond, "2nd harmonic"),
                                     CurveOf(response.h3, kThird, "3rd harmonic")};
  // From above the response's highest point down to the lowest point of any
  // curve, at most 120 dB down, on a grid of 6 or 12 dB through 0 dB.
  double highest = 0, lowest = -24;
  for (const Curve& curve : curves)
    for (const auto& [hz, db] : curve.points) {
      if (&curve == &curves.front()) highest = std::max(highest, db);
      lowest = std::min(lowest, db);
    }
  const double step = highest - std::max(lowest, -120.0) > 60 ? 12 : 6;
  const double high = step * std::ceil((highest + 1) / step);
  const double low = step * std::floor(std::max(lowest, -120.0) / step);
  Write(Plot(low, high, step, "Response", "dB"), curves, fileName);
}

void PlotSpectrum(std::span<const double> samples, int rate, const std::string& fileName) {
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
  Curve curve{{}, kFundamental, "spectrum"};
  if (n >= 2) {
    const std::size_t size = analysis::PowerOfTwoAtLeast(n);
    const std::vector<std::complex<double>> spectrum = analysis::RealSpectrum(windowed, size);
    // The loudest bin of every pixel column, so that a dense top decade
    // reads as its peaks.
    std::map<int, std::pair<double, double>> columns;
    const double plotWidth = kWidth - kLeft - kRight;
    for (std::size_t k = 1; k < spectrum.size(); ++k) {
      const double hz = static_cast<double>(k) * rate / static_cast<double>(size);
      if (hz < kLowHz || hz > kHighHz) continue;
      const double db = 20 * std::log10(std::max(2 * std::abs(spectrum[k]) / sum, 1e-12));
      const int column =
          static_cast<int>(plotWidth * std::log10(hz / kLowHz) / std::log10(kHighHz / kLowHz));
      auto [it, added] = columns.try_emplace(column, hz, db);
      if (!added && db > it->second.second) it->second = {hz, db};
    }
    for (const auto& [column, point] : columns) curve.points.push_back(point);
  }
  Write(Plot(-160, 0, 20, "Spectrum", "dBFS"), {curve}, fileName);
}

}  // namespace sonavel::cli
