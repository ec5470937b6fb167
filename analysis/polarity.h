#pragma once

// The polarity of a recording of the polarity pulse (signal/polarity_pulse.h):
// whether the path it went through kept the signal's sign or inverted it.
// The pulse is asymmetric, a tall positive lobe and a low negative one, so
// its matched filter (the correlation with the pulse) peaks with the sign of
// the path's gain, whatever the gain and the delay.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/sound_file.h"

namespace sonavel::analysis {

// The stretch looked at: the first 10 s, some twenty pulses.
inline constexpr double kPolaritySeconds = 10.0;

struct PolarityReading {
  bool inverted = false;
  // Where the strongest pulse starts, in milliseconds from the first sample.
  double atMs = 0;
  // The strongest correlation of the sign found over the strongest of the
  // other sign: 1 would be no telling; the pulse itself gives about 3.
  double margin = 0;
};

// What is said of a channel that holds no pulse, or one of no clear sign.
inline constexpr const char* kNoPolarityPulse = "no polarity pulse";
inline constexpr const char* kUnclearPolarity = "unclear";

struct PolarityOutcome {
  std::optional<PolarityReading> reading;
  // No reading because the two signs' peaks lie within 1.5 of each other
  // (else because there is no pulse).
  bool unclear = false;
};

// The polarity of one channel's samples (relative to full scale) at `rate`,
// over its first kPolaritySeconds. No reading when it holds no pulse:
// silence, or nothing that correlates with the pulse (a correlation
// coefficient below 0.5 at the strongest match); or when its sign is unclear.
PolarityOutcome ReadPolarity(std::span<const double> samples, int rate);

// Each channel's polarity in the file `path` (raw PCM in `raw` when given),
// from its first kPolaritySeconds. Throws Error as SoundFileReader does.
std::vector<PolarityOutcome> ReadFilePolarity(const std::string& path,
                                              const std::optional<RawFormat>& raw);

}  // namespace sonavel::analysis
