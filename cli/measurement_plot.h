#pragma once

// Pictures of a measurement, drawn with cairo: a response, or a tone's
// spectrum, over a logarithmic frequency axis with labelled dB and Hz grids.

#include <span>
#include <string>

#include "analysis/sweep_response.h"

namespace sonavel::cli {

// True for a name ending in ".png" or ".svg", which choose the picture's kind.
bool IsPlotName(const std::string& fileName);

// The response and its 2nd and 3rd harmonics, in dB, into `fileName`, saved
// as the signal files are: whole, or what was at `fileName` stays as it was.
// Throws Error("The plot cannot be written: <file>: <reason>") when cairo
// cannot draw it, and FileError as WriteWholeFile does when it cannot be saved.
void PlotResponse(const analysis::SweepResponse& response, const std::string& fileName);

// The spectrum of `samples` (relative to full scale) at `rate` Hz, in dBFS
// (a full-scale sine reads 0 dB), into `fileName`; throws as PlotResponse.
void PlotSpectrum(std::span<const double> samples, int rate, const std::string& fileName);

}  // namespace sonavel::cli
