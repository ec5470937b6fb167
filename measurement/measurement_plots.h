#pragma once

// The pictures of what is measured, as plot values (measurement/plot.h): a
// sweep's response with its harmonics, phase and group delay, and a tone's
// spectrum with its harmonics marked.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/sweep_response.h"
#include "measurement/plot.h"

namespace sonavel::measurement {

// The frequencies every panel spans, in Hz.
inline constexpr double kPlotLowHz = 20, kPlotHighHz = 20000;

// Three panels, each titled after `name` ("Response", or "Channel 2:
// response"): the response in dB with harmonics 2 to 5 relative to it,
// from above its highest point down to the lowest of any curve (at most
// 120 dB down), on a grid of 6 or 12 dB through 0 dB; the phase less the
// response's delay, in degrees from -180 to 180; and the group delay in ms.
std::vector<PlotPanel> ResponsePanels(const analysis::SweepResponse& response,
                                      const std::string& name = "");

// The spectrum of `samples` (relative to full scale) at `rate` Hz in dBFS, a
// full-scale sine reading 0 dB: the middle 32768 samples or fewer through a
// Blackman-Harris window, the loudest bin of each of `columns` columns
// across the axis. With `toneHz`, the tone and its harmonics up to the 5th
// below half the rate are marked ("f", "2f", ...) at the spectrum's level
// there.
PlotPanel SpectrumPanel(std::span<const double> samples, int rate,
                        std::optional<double> toneHz = std::nullopt, const std::string& name = "",
                        int columns = 712);

}  // namespace sonavel::measurement
