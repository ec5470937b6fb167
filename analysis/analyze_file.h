#pragma once

// A recording measured: each channel's levels over the whole file, and its
// steady tone over a stretch of it.

#include <optional>
#include <string>
#include <vector>

#include "analysis/levels.h"
#include "analysis/sound_file.h"
#include "analysis/tone_analysis.h"

namespace sonavel::analysis {

// The longest stretch the tone is measured over, from the middle of the file:
// about 24 s at 44100 Hz, enough for a frequency to far better than 0.01 Hz,
// and the time stays small for a file of hours.
inline constexpr std::int64_t kToneFrames = std::int64_t{1} << 20;

struct ChannelAnalysis {
  Levels levels;
  std::optional<ToneMeasurement> tone;
};

struct FileAnalysis {
  std::string path;
  SoundFormat format;
  std::vector<ChannelAnalysis> channels;
};

// Reads `path` (as raw PCM in `raw` when given) and measures it. Throws Error
// as SoundFileReader does.
FileAnalysis AnalyzeFile(const std::string& path, const std::optional<RawFormat>& raw);

}  // namespace sonavel::analysis
