#pragma once

// A multitone's analysis: the level of each tone, and the noise and
// distortion in the bins between them, against frequency.

#include <optional>
#include <span>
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

// The multitone of `x` at `rate` Hz, whose windowed spectrum is `spectrum`:
// as that spectrum shows it, or, when `x` is periodic in whole seconds (tones
// on whole hertz) or in a power of two of samples and shows at least as many
// tones with less between them without a window, as that spectrum shows it
// (where tones a few hertz apart stand apart even in one second).
std::optional<Multitone> MeasureMultitone(std::span<const double> x, double rate,
                                          const LineSpectrum& spectrum);

}  // namespace sonavel::analysis
