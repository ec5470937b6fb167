#pragma once

// A multitone's analysis: the level of each tone, and the noise and
// distortion in the bins between them, against frequency.

#include <optional>
#include <vector>

#include "analysis/line_spectrum.h"

namespace sonavel::analysis {

// Fewer tones than this are a tone, a pair or a mixture, not a multitone.
inline constexpr std::size_t kFewestTones = 4;

struct MultitoneTone {
  double hz = 0;
  double amplitude = 0;  // relative to full scale
  // The RMS of everything between this tone's main lobe and the next one's,
  // relative to full scale; none for the highest tone.
  std::optional<double> between;
};

struct Multitone {
  std::vector<MultitoneTone> tones;  // from the lowest
  // The RMS of all that lies between the tones, relative to the RMS of the
  // tones together.
  double noiseAndDistortion = 0;
};

// The multitone in `spectrum`: at least four components within 20 dB of the
// strongest that are not the harmonics of the lowest. None otherwise.
std::optional<Multitone> MeasureMultitone(const LineSpectrum& spectrum);

}  // namespace sonavel::analysis
