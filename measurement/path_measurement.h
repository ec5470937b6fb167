#pragma once

// A path measured: a signal played on an output while an input records, the
// recording lined up with what was sent and checked piece by piece, then
// measured as analyze measures a recording.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyze_file.h"
#include "audio/input_backend.h"
#include "measurement/played_output.h"
#include "signal/signal_definition.h"
#include "signal/signal_format.h"

namespace sonavel::measurement {

struct PathMeasurement {
  double latencyMs = 0;
  double addedMs = 0;         // how long the recording ran past the signal's end
  double checkedPercent = 0;  // of the signal's samples, found in place
  // The first sample that came back changed; none: the path is transparent.
  std::optional<std::int64_t> firstDifference;
  double gainDb = 0;
  // The recording measured; for a logarithmic sine sweep, with its response.
  analysis::ChannelAnalysis recording;
  bool sweep = false;
  int rate = 0;
  // The recording lined up with the signal, relative to full scale.
  std::vector<double> aligned;
};

// What MeasurePath is given.
struct PathToMeasure {
  SignalDefinition parameters;
  SignalFormat format;  // 16-bit mono: it is compared sample for sample
  PlayedOutput* output = nullptr;
  InputBackend* inputs = nullptr;
  std::string inputName;  // what the input backend opens
  std::string shownName;  // what the messages call it
};

// Plays the signal with 50 ms of silence either side while recording, and
// measures what came back. Throws the output's or the input's Error when
// either fails; Error("no sound of the signal arrived at <input>") when
// nothing in the recording lines up with the signal; and, naming the first
// place, "The recording of <input> lost ...", "... has <n> samples that were
// not sent, at ..." and "... ended before the signal did" when a piece of
// the signal is not where it should be.
PathMeasurement MeasurePath(const PathToMeasure& path);

}  // namespace sonavel::measurement
