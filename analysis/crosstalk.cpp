#include "analysis/crosstalk.h"

#include <cmath>

#include "analysis/sine_fit.h"

namespace sonavel::analysis {

Crosstalk MeasureCrosstalk(std::span<const double> other, const ToneMeasurement& driven, int from,
                           double rate) {
  Crosstalk crosstalk{from, driven.frequency, 0, {}};
  // A least-squares sine at the driven tone's frequency: what is at other
  // frequencies, noise or hum, does not count.
  const std::optional<SineFit> fit = FitAt(other, driven.frequency / rate);
  if (fit && driven.amplitude > 0) crosstalk.ratio = fit->Amplitude() / driven.amplitude;
  return crosstalk;
}

Crosstalk SweepCrosstalk(const SweepResponse& other, const SweepResponse& driven, int from) {
  Crosstalk crosstalk{from, 0, 0, {}};
  // Both hold the bands of one grid; each from where it starts.
  for (const ResponsePoint& point : other.response)
    for (const ResponsePoint& reference : driven.response)
      if (std::fabs(reference.hz - point.hz) < 1e-6 * point.hz)
        crosstalk.overSweep.push_back(
            {point.hz, point.db + other.gainDb - reference.db - driven.gainDb});
  return crosstalk;
}

}  // namespace sonavel::analysis
