#pragma once

// The intermodulation of a pair of tones, as analysers state it:
// - SMPTE/DIN (a low tone and a high one at about 4:1, such as 60 Hz and
//   7 kHz): the sidebands f2 +- n*f1 (n = 1 to 3) around the high tone f2,
//   their RMS sum relative to it;
// - CCIF/DFD (two high tones of one level close together, such as 19 kHz and
//   20 kHz): the difference tone f2 - f1 (second order) and the products
//   2*f1 - f2 and 2*f2 - f1 (third order), each relative to the sum of the
//   two tones' amplitudes, the pair's peak.

#include <optional>

#include "analysis/line_spectrum.h"

namespace sonavel::analysis {

enum class ImdKind { kSmpte, kCcif };

struct Intermodulation {
  ImdKind kind = ImdKind::kSmpte;
  double low = 0, high = 0;                    // the tones, Hz
  double lowAmplitude = 0, highAmplitude = 0;  // relative to full scale
  // Ratios of amplitudes. SMPTE/DIN: the sidebands' to the high tone's.
  // CCIF/DFD: the difference tone's to the pair's peak.
  double ratio = 0;
  // CCIF/DFD: the third-order products' to the pair's peak.
  std::optional<double> thirdOrder;
};

// The pair in `spectrum`: its two strongest components, when they are a
// SMPTE/DIN pair (the low tone the louder by 2:1 to 8:1, the high one at
// least 8 times its frequency) or a CCIF/DFD one (within 3 dB of each other,
// no further apart than a quarter of the lower), and nothing else within
// 20 dB of the weaker of them. None otherwise.
std::optional<Intermodulation> MeasureIntermodulation(const LineSpectrum& spectrum);

}  // namespace sonavel::analysis
