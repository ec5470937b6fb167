#include "measurement/cairo/plot_drawing.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "files/file_output.h"
#include "signal/error.h"

namespace sonavel::measurement {
namespace {

constexpr double kWidth = 800;
// The first panel is the tallest; those below it show what goes with it.
constexpr double kFirstHeight = 450, kOtherHeight = 300;
constexpr double kLeft = 64, kRight = 24, kTop = 40, kBottom = 48;

struct Colour {
  double r, g, b;
};
constexpr Colour kInk{0.15, 0.15, 0.18};
constexpr Colour kGrid{0.86, 0.87, 0.90};
constexpr Colour kThinGrid{0.93, 0.94, 0.95};
// The series' inks, by PlotSeries::ink.
constexpr std::array<Colour, 6> kPalette = {{{0.10, 0.35, 0.75},
                                             {0.85, 0.40, 0.10},
                                             {0.15, 0.60, 0.30},
                                             {0.55, 0.25, 0.65},
                                             {0.75, 0.15, 0.25},
                                             {0.45, 0.45, 0.45}}};
constexpr Colour kMark{0.75, 0.15, 0.25};

std::string Label(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void SetColour(cairo_t* cr, Colour c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

Colour InkOf(int ink) {
  return kPalette[static_cast<std::size_t>(std::clamp<int>(ink, 0, kPalette.size() - 1))];
}

void Text(cairo_t* cr, const std::string& text, double x, double y, double alignX) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_move_to(cr, x - alignX * extents.x_advance, y);
  cairo_show_text(cr, text.c_str());
}

// One panel, in a band of the picture `height` high from `top`.
class PanelDrawing {
 public:
  PanelDrawing(const PlotPanel& panel, double top, double height)
      : panel_(panel), top_(top), height_(height) {}

  void Draw(cairo_t* cr) const {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    Grid(cr);
    cairo_save(cr);
    cairo_rectangle(cr, kLeft, Top(), kWidth - kLeft - kRight, Bottom() - Top());
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const std::vector<PlotSeries>& series = panel_.series;
    for (auto it = series.rbegin(); it != series.rend(); ++it) {
      if (it->points.empty()) continue;
      SetColour(cr, InkOf(it->ink));
      cairo_set_line_width(cr, it->ink == 0 ? 2.0 : 1.5);
      bool first = true;
      for (const PlotPoint& p : it->points) {
        if (!std::isfinite(p.y)) {
          first = true;
          continue;
        }
        if (first)
          cairo_move_to(cr, X(p.x), Y(p.y));
        else
          cairo_line_to(cr, X(p.x), Y(p.y));
        first = false;
      }
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    // A mark's label may stand above the panel's top.
    Marks(cr);
    Legend(cr);
  }

 private:
  double Top() const { return top_ + kTop; }
  double Bottom() const { return top_ + height_ - kBottom; }

  double X(double x) const {
    const PlotAxis& a = panel_.x;
    const double share = a.logarithmic ? std::log10(x / a.low) / std::log10(a.high / a.low)
                                       : (x - a.low) / (a.high - a.low);
    return kLeft + (kWidth - kLeft - kRight) * share;
  }
  double Y(double y) const {
    const PlotAxis& a = panel_.y;
    return Top() + (Bottom() - Top()) * (a.high - y) / (a.high - a.low);
  }

  void VerticalLine(cairo_t* cr, double x, Colour colour) const {
    SetColour(cr, colour);
    cairo_move_to(cr, std::round(X(x)) + 0.5, Top());
    cairo_line_to(cr, std::round(X(x)) + 0.5, Bottom());
    cairo_stroke(cr);
  }

  void Grid(cairo_t* cr) const {
    cairo_set_line_width(cr, 1);
    const PlotAxis& x = panel_.x;
    if (x.logarithmic) {
      // A line at 1, 2 and 5 of every decade, labelled; thin ones between.
      for (double decade = std::pow(10, std::floor(std::log10(x.low))); decade <= x.high;
           decade *= 10) {
        for (int m = 1; m <= 9; ++m) {
          const double value = decade * m;
          if (value < x.low * (1 - 1e-9) || value > x.high * (1 + 1e-9)) continue;
          const bool labelled = m == 1 || m == 2 || m == 5;
          VerticalLine(cr, value, labelled ? kGrid : kThinGrid);
          if (labelled) {
            SetColour(cr, kInk);
            Text(cr, value >= 1000 ? Label("%gk", value / 1000) : Label("%g", value), X(value),
                 Bottom() + 16, 0.5);
          }
        }
      }
    } else {
      for (double value = x.low; value <= x.high + 1e-9 * (x.high - x.low); value += x.step) {
        VerticalLine(cr, value, kGrid);
        SetColour(cr, kInk);
        Text(cr, Label("%g", value), X(value), Bottom() + 16, 0.5);
      }
    }
    SetColour(cr, kInk);
    Text(cr, x.unit, (kLeft + kWidth - kRight) / 2, top_ + height_ - 10, 0.5);
    const PlotAxis& y = panel_.y;
    for (double value = y.high; value >= y.low - 1e-9 * (y.high - y.low); value -= y.step) {
      SetColour(cr, kGrid);
      cairo_move_to(cr, kLeft, std::round(Y(value)) + 0.5);
      cairo_line_to(cr, kWidth - kRight, std::round(Y(value)) + 0.5);
      cairo_stroke(cr);
      SetColour(cr, kInk);
      Text(cr, Label("%g", std::fabs(value) < 1e-9 * y.step ? 0.0 : value), kLeft - 6, Y(value) + 4,
           1.0);
    }
    cairo_save(cr);
    cairo_translate(cr, 20, (Top() + Bottom()) / 2);
    cairo_rotate(cr, -std::numbers::pi / 2);
    Text(cr, y.unit, 0, 0, 0.5);
    cairo_restore(cr);
    SetColour(cr, kInk);
    cairo_rectangle(cr, kLeft + 0.5, Top() + 0.5, kWidth - kLeft - kRight - 1,
                    Bottom() - Top() - 1);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 14);
    Text(cr, panel_.title, kLeft, Top() - 14, 0);
    cairo_set_font_size(cr, 12);
  }

  // A small triangle over each mark, its label above it.
  void Marks(cairo_t* cr) const {
    for (const PlotMark& mark : panel_.marks) {
      const double x = X(mark.at.x), y = Y(mark.at.y);
      SetColour(cr, kMark);
      cairo_move_to(cr, x, y - 3);
      cairo_line_to(cr, x - 4, y - 10);
      cairo_line_to(cr, x + 4, y - 10);
      cairo_close_path(cr);
      cairo_fill(cr);
      SetColour(cr, kInk);
      Text(cr, mark.label, x, y - 14, 0.5);
    }
  }

  void Legend(cairo_t* cr) const {
    double x = kWidth - kRight;
    const std::vector<PlotSeries>& series = panel_.series;
    for (auto it = series.rbegin(); it != series.rend(); ++it) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr, it->label.c_str(), &extents);
      x -= extents.x_advance;
      SetColour(cr, kInk);
      cairo_move_to(cr, x, Top() - 14);
      cairo_show_text(cr, it->label.c_str());
      SetColour(cr, InkOf(it->ink));
      cairo_set_line_width(cr, 2.5);
      cairo_move_to(cr, x - 24, Top() - 18);
      cairo_line_to(cr, x - 6, Top() - 18);
      cairo_stroke(cr);
      x -= 40;
    }
  }

  const PlotPanel& panel_;
  double top_, height_;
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

}  // namespace

bool IsPlotName(const std::string& fileName) {
  return EndsWith(fileName, ".png") || EndsWith(fileName, ".svg");
}

void SavePlot(const Plot& plot, const std::string& fileName) {
  // The picture is drawn in memory and saved as the signal files are: whole,
  // or the file at the name stays as it was.
  double height = 0;
  for (std::size_t i = 0; i < plot.panels.size(); ++i)
    height += i == 0 ? kFirstHeight : kOtherHeight;
  height = std::max(height, kOtherHeight);
  const bool svg = EndsWith(fileName, ".svg");
  std::vector<std::uint8_t> bytes;
  cairo_surface_t* surface =
      svg ? cairo_svg_surface_create_for_stream(Append, &bytes, kWidth, height)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth),
                                       static_cast<int>(height));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  double top = 0;
  for (std::size_t i = 0; i < plot.panels.size(); ++i) {
    const double panelHeight = i == 0 ? kFirstHeight : kOtherHeight;
    PanelDrawing(plot.panels[i], top, panelHeight).Draw(cr);
    top += panelHeight;
  }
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

}  // namespace sonavel::measurement
