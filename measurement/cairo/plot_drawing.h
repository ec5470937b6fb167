#pragma once

// A plot (measurement/plot.h) drawn with cairo into a PNG or an SVG: its
// panels stacked, 800 pixels wide, each with labelled grids, its legend and
// its marks.

#include <string>

#include "measurement/plot.h"

namespace sonavel::measurement {

// True for a name ending in ".png" or ".svg", which choose the picture's kind.
bool IsPlotName(const std::string& fileName);

// Draws `plot` into `fileName`, saved as the signal files are: whole, or what
// was at `fileName` stays as it was. Throws Error("The plot cannot be
// written: <file>: <reason>") when cairo cannot draw it, and FileError as
// WriteWholeFile does when it cannot be saved.
void SavePlot(const Plot& plot, const std::string& fileName);

}  // namespace sonavel::measurement
