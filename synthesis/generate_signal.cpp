#include "synthesis/generate_signal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "synthesis/error.h"
#include "synthesis/held_real.h"
#include "synthesis/runtime_math.h"
#include "synthesis/waveform.h"

namespace sonavel {
namespace {

constexpr long double kSweepHalf = 0.5L;
// The phase is multiplied by this reciprocal, never divided by 44100.
constexpr long double kOneOverSampleRate = 1.0L / kSampleRate;

// Small enough to share a sweep evenly, large enough that taking a block
// costs nothing.
constexpr std::int32_t kSamplesPerBlock = 8192;
constexpr unsigned kMaxThreads = 8;

// f1 - f0 in 32-bit arithmetic, wrapping like the processor does.
std::int32_t Span(std::int32_t f0, std::int32_t f1) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(f1) - static_cast<std::uint32_t>(f0));
}

std::int32_t RoundSample(long double x) {
  const long long rounded = x87::RoundToInteger(x);
  if (rounded < INT32_MIN || rounded > INT32_MAX) throw Error(kInvalidFloatingPointOperation);
  return static_cast<std::int32_t>(rounded);
}

// Sample m of the tone, before rounding. Every step is rounded in extended
// precision in exactly this order; the held steps decide individual samples.
long double SampleValue(int waveform, long double m, long double count, long double span,
                        long double start, long double peak) {
  switch (static_cast<Waveform>(waveform)) {
    case Waveform::kSine: {
      const long double base = HoldReal((((m * kSweepHalf) / count) * span + start) * x87::kTwoPi);
      const long double phase = (base * m) * kOneOverSampleRate;
      return peak * x87::Sin(phase);
    }
    case Waveform::kSquare: {
      const long double base = HoldReal(((m / count) * span + start) * x87::kTwoPi);
      const long double phase = (base * m) * kOneOverSampleRate;
      return peak * SquareValue(HoldReal(x87::Sin(phase)));
    }
    default: {
      const long double base = HoldReal(((m / count) * span + start) * x87::kTwoPi);
      const long double phase = HoldReal((base * m) * kOneOverSampleRate);
      return peak * TriangleValue(phase);
    }
  }
}

// Computes samples [first, last] into `out` (two bytes each, sample `first`
// at out[0]). Stops at the first sample that fails and records where.
struct Range {
  std::int32_t first;
  std::int32_t last;
  std::uint8_t* out;
  std::int32_t failedAt = 0;  // 0: none
  std::exception_ptr error;
};

void Compute(const ToneParameters& p, Range& range) {
  const long double span = Span(p.StartFrequency, p.FinalFrequency);
  const long double start = p.StartFrequency;
  const long double count = p.SampleCount;
  const long double peak = p.Gain * kFullScale;
  std::uint8_t* out = range.out;
  std::int32_t m = range.first;
  try {
    for (; m <= range.last; ++m) {
      const std::int32_t sample =
          RoundSample(SampleValue(p.WaveformIndex, m, count, span, start, peak));
      *out++ = static_cast<std::uint8_t>(sample & 0xFF);
      *out++ = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
    }
  } catch (...) {
    range.failedAt = m;
    range.error = std::current_exception();
  }
}

}  // namespace

int SquareValue(long double heldSine) {
  return heldSine >= 0.0L ? 1 : -1;
}

long double TriangleValue(long double heldPhase) {
  const long double s = HoldReal(x87::Sin(heldPhase));
  if (s == 1.0L || s == -1.0L) return s;
  return HoldReal(x87::ArcTan(s / x87::Sqrt(1.0L - s * s)) * 2.0L * x87::kOneOverPi);
}

void GenerateSignal(const ToneParameters& parameters, SignalBuffer& buffer) {
  const std::int32_t n = parameters.SampleCount;
  const int waveform = parameters.WaveformIndex;
  if (n <= 0 || !WaveformAt(waveform)) return;

  const std::size_t before = buffer.Size();
  std::uint8_t* out = buffer.Extend(2 * static_cast<std::size_t>(n));

  // Samples do not depend on each other, so the signal is cut into blocks
  // that threads take in turn (a sweep's later blocks cost more); the result
  // is the same as one pass from m = 1.
  std::vector<Range> blocks;
  for (std::int32_t first = 1; first <= n; first += std::min(kSamplesPerBlock, n - first + 1)) {
    const std::int32_t last = first + std::min(kSamplesPerBlock, n - first + 1) - 1;
    blocks.push_back({first, last, out + 2 * static_cast<std::size_t>(first - 1), 0, nullptr});
  }
  std::atomic<std::size_t> next{0};
  auto work = [&parameters, &blocks, &next] {
    for (std::size_t i; (i = next.fetch_add(1)) < blocks.size();) Compute(parameters, blocks[i]);
  };

  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1U, kMaxThreads);
  const std::size_t helperCount = std::min<std::size_t>(cores, blocks.size()) - 1;
  const unsigned short controlWord = x87::ControlWord();
  std::vector<std::thread> helpers;
  for (std::size_t i = 0; i < helperCount; ++i) {
    try {
      helpers.emplace_back([&work, controlWord] {
        x87::LoadControlWord(controlWord);
        work();
      });
    } catch (const std::system_error&) {
      break;  // fewer threads: the others take more blocks
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();

  // The first failing sample ends the signal, as in a single pass.
  for (const Range& range : blocks) {
    if (range.error) {
      buffer.Truncate(before + 2 * static_cast<std::size_t>(range.failedAt - 1));
      std::rethrow_exception(range.error);
    }
  }
}

}  // namespace sonavel
