#include "analysis/crosstalk.h"

#include "analysis/sine_fit.h"

namespace sonavel::analysis {

Crosstalk MeasureCrosstalk(std::span<const double> other, const ToneMeasurement& driven, int from,
                           double rate) {
  Crosstalk crosstalk{from, driven.frequency, 0};
  // A least-squares sine at the driven tone's frequency: what is at other
  // frequencies, noise or hum, does not count.
  const std::optional<SineFit> fit = FitAt(other, driven.frequency / rate);
  if (fit && driven.amplitude > 0) crosstalk.ratio = fit->Amplitude() / driven.amplitude;
  return crosstalk;
}

}  // namespace sonavel::analysis
