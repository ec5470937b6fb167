#include "analysis/intermodulation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonavel::analysis {

namespace {

// The components that count as the pair's company: those within this many
// dB of the strongest.
constexpr double kCompanyDb = 40;
constexpr int kSidebands = 3;

double Amplitude(const LineSpectrum& spectrum, double hz) {
  return std::sqrt(2 * spectrum.LinePower(hz));
}

}  // namespace

std::optional<Intermodulation> MeasureIntermodulation(const LineSpectrum& spectrum) {
  const std::vector<double> peaks = spectrum.Peaks(kCompanyDb);
  if (peaks.size() < 2) return std::nullopt;
  Intermodulation imd;
  imd.low = std::min(peaks[0], peaks[1]);
  imd.high = std::max(peaks[0], peaks[1]);
  imd.lowAmplitude = Amplitude(spectrum, imd.low);
  imd.highAmplitude = Amplitude(spectrum, imd.high);
  // A third component within 20 dB of the weaker: not a pair.
  const double weaker = std::min(imd.lowAmplitude, imd.highAmplitude);
  if (peaks.size() > 2 && Amplitude(spectrum, peaks[2]) > 0.1 * weaker) return std::nullopt;
  const double rate = spectrum.Rate();
  const double louder = imd.lowAmplitude / imd.highAmplitude;
  if (louder >= 2 && louder <= 8 && imd.high >= 8 * imd.low) {
    imd.kind = ImdKind::kSmpte;
    double squares = 0;
    for (int n = 1; n <= kSidebands; ++n)
      for (const double hz : {imd.high - n * imd.low, imd.high + n * imd.low})
        if (hz < rate / 2) squares += 2 * spectrum.LinePower(hz);
    imd.ratio = std::sqrt(squares) / imd.highAmplitude;
    return imd;
  }
  if (std::fabs(20 * std::log10(louder)) <= 3 && imd.high - imd.low <= imd.low / 4) {
    imd.kind = ImdKind::kCcif;
    const double peak = imd.lowAmplitude + imd.highAmplitude;
    imd.ratio = Amplitude(spectrum, imd.high - imd.low) / peak;
    double third = Amplitude(spectrum, 2 * imd.low - imd.high);
    if (2 * imd.high - imd.low < rate / 2) third += Amplitude(spectrum, 2 * imd.high - imd.low);
    imd.thirdOrder = third / peak;
    return imd;
  }
  return std::nullopt;
}

}  // namespace sonavel::analysis
