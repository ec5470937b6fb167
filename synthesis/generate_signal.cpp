#include "synthesis/generate_signal.h"

#include <cmath>
#include <cstdint>

#include "synthesis/error.h"
#include "synthesis/held_real.h"
#include "synthesis/runtime_math.h"

namespace sonavel {
namespace {

constexpr long double kSweepHalf = 0.5L;
// The phase is multiplied by this reciprocal, never divided by 44100.
constexpr long double kOneOverSampleRate = 1.0L / 44100.0L;

enum Waveform { kSine = 0, kSquare = 1, kTriangular = 2 };

// f1 - f0 in 32-bit arithmetic, wrapping like the processor does.
std::int32_t Span(std::int32_t f0, std::int32_t f1) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(f1) -
                                   static_cast<std::uint32_t>(f0));
}

std::int32_t RoundSample(long double x) {
  const long double rounded = std::nearbyint(x);  // ties to even in the default mode
  if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) {
    throw Error(kInvalidFloatingPointOperation);
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

int SquareValue(long double heldSine) { return heldSine >= 0.0L ? 1 : -1; }

long double TriangleValue(long double heldPhase) {
  const long double s = HoldReal(x87::Sin(heldPhase));
  if (s == 1.0L || s == -1.0L) return s;
  return HoldReal(x87::ArcTan(s / x87::Sqrt(1.0L - s * s)) * 2.0L * x87::kOneOverPi);
}

void GenerateSignal(const ToneParameters& parameters, SignalBuffer& buffer) {
  const std::int32_t f0 = parameters.StartFrequency;
  const std::int32_t df = Span(f0, parameters.FinalFrequency);
  const std::int32_t n = parameters.SampleCount;
  const int waveform = parameters.WaveformIndex;
  if (n <= 0 || (waveform != kSine && waveform != kSquare && waveform != kTriangular)) return;

  buffer.Reserve(2 * static_cast<std::size_t>(n));

  const long double peak = parameters.Gain * kFullScale;
  const long double span = df;
  const long double start = f0;
  const long double count = n;
  for (std::int32_t m = 1; m <= n; ++m) {
    const long double index = m;
    long double x;
    switch (waveform) {
      case kSine: {
        const long double base = HoldReal((((index * kSweepHalf) / count) * span + start) * x87::kTwoPi);
        const long double phase = (base * index) * kOneOverSampleRate;
        x = peak * x87::Sin(phase);
        break;
      }
      case kSquare: {
        const long double base = HoldReal(((index / count) * span + start) * x87::kTwoPi);
        const long double phase = (base * index) * kOneOverSampleRate;
        x = peak * SquareValue(HoldReal(x87::Sin(phase)));
        break;
      }
      default: {
        const long double base = HoldReal(((index / count) * span + start) * x87::kTwoPi);
        const long double phase = HoldReal((base * index) * kOneOverSampleRate);
        x = peak * TriangleValue(phase);
        break;
      }
    }
    buffer.AppendSample(RoundSample(x));
  }
}

}  // namespace sonavel
