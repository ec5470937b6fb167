#pragma once

// The pictures of an analysed file: a panel for each of its channels.

#include <optional>
#include <vector>

#include "analysis/analyze_file.h"
#include "analysis/sound_file.h"
#include "measurement/plot.h"

namespace sonavel::measurement {

// The response panels (ResponsePanels) of every channel that has a
// response, each titled by its channel when the file has more than one.
std::vector<PlotPanel> FileResponsePanels(const analysis::FileAnalysis& file);

// The spectrum (SpectrumPanel) of every channel of `file`, read again from
// its path (as raw PCM in `raw` when given) over its middle, with its tone
// and harmonics marked where the analysis found a steady tone. Throws Error
// as SoundFileReader does.
std::vector<PlotPanel> FileSpectrumPanels(const analysis::FileAnalysis& file,
                                          const std::optional<analysis::RawFormat>& raw);

}  // namespace sonavel::measurement
