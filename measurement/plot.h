#pragma once

// What a picture of a measurement shows, apart from how it is drawn: panels
// stacked one above the other, each with its axes, its series of points and
// its marked components. measurement/cairo/ draws it into a PNG or an SVG; a
// window can draw the same value on its own canvas.

#include <string>
#include <vector>

namespace sonavel::measurement {

struct PlotPoint {
  double x, y;
};

// A curve through its points, in the order given.
struct PlotSeries {
  std::string label;
  std::vector<PlotPoint> points;
  // Which of the palette's inks draws it: 0 is the main curve, drawn
  // heaviest; 1, 2, ... the others in the order the legend names them.
  int ink = 0;
};

// A component marked on the picture, such as a tone's harmonic in its
// spectrum: a point and its label.
struct PlotMark {
  PlotPoint at;
  std::string label;
};

struct PlotAxis {
  std::string unit;  // its label: "Hz", "dB", "dBFS", "degrees", "ms"
  double low = 0, high = 1;
  // A logarithmic axis has lines at 1, 2 and 5 of each decade, labelled, and
  // thin ones between; a linear one a labelled line every `step` from `low`.
  bool logarithmic = false;
  double step = 1;
};

struct PlotPanel {
  std::string title;
  PlotAxis x, y;
  std::vector<PlotSeries> series;  // drawn last to first: the first on top
  std::vector<PlotMark> marks;
};

struct Plot {
  std::vector<PlotPanel> panels;
};

}  // namespace sonavel::measurement
