#include "synthesis/generate_signal.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "synthesis/exact_sample.h"
#include "synthesis/fast_samples.h"
#include "synthesis/runtime_math.h"
#include "synthesis/waveform.h"

namespace sonavel {
namespace {

// Small enough to share a sweep evenly and to show progress, large enough
// that taking a block costs nothing.
constexpr std::int32_t kSamplesPerBlock = 8192;
constexpr unsigned kMaxThreads = 8;

// Samples [first, last] into `out` (two bytes each, sample `first` at
// out[0]). Stops at the first sample that fails and records where.
struct Range {
  std::int32_t first;
  std::int32_t last;
  std::uint8_t* out;
  std::int32_t failedAt = 0;  // 0: none
  std::exception_ptr error;
};

std::int64_t ComputeExact(const ToneTerms& terms, Range& range, std::int32_t* current) {
  std::uint8_t* out = range.out;
  for (std::int32_t m = range.first; m <= range.last; ++m) {
    *current = m;
    StoreSample(ExactSample(terms, m), out);
    out += 2;
  }
  return range.last - range.first + 1;
}

void Compute(const ToneTerms& terms, bool fast, Range& range, const SynthesisOptions& options) {
  std::int32_t current = range.first;
  try {
    const FastLanes lanes =
        options.path == SynthesisPath::kFourLanes ? FastLanes::kFour : FastLanes::kWidest;
    const std::int64_t exact =
        fast ? FastSamples(terms, range.first, range.last, range.out, &current, lanes)
             : ComputeExact(terms, range, &current);
    if (options.exactSamples) options.exactSamples->fetch_add(exact, std::memory_order_relaxed);
  } catch (...) {
    range.failedAt = current;
    range.error = std::current_exception();
  }
  if (options.samplesDone) {
    options.samplesDone->fetch_add(range.last - range.first + 1, std::memory_order_relaxed);
  }
}

bool UsesFastPath(const ToneTerms& terms, SynthesisPath path) {
  return path != SynthesisPath::kExact && FastPathAvailable() && FastSamplesCover(terms);
}

}  // namespace

bool FastPathAvailable() {
  return FastSamplesSupported() && DefaultFloatingPointEnvironment();
}

void GenerateSignal(const ToneParameters& parameters, SignalBuffer& buffer,
                    const SynthesisOptions& options) {
  const std::int32_t n = parameters.SampleCount;
  if (n <= 0 || !WaveformAt(parameters.WaveformIndex)) return;

  const std::size_t before = buffer.Size();
  std::uint8_t* out = buffer.Extend(2 * static_cast<std::size_t>(n));
  const ToneTerms terms(parameters);
  const bool fast = UsesFastPath(terms, options.path);

  // Samples do not depend on each other, so the signal is cut into blocks
  // that threads take in turn (a sweep's later blocks cost more); the result
  // is the same as one pass from m = 1.
  std::vector<Range> blocks;
  for (std::int32_t first = 1; first <= n; first += std::min(kSamplesPerBlock, n - first + 1)) {
    const std::int32_t last = first + std::min(kSamplesPerBlock, n - first + 1) - 1;
    blocks.push_back({first, last, out + 2 * static_cast<std::size_t>(first - 1), 0, nullptr});
  }
  std::atomic<std::size_t> next{0};
  auto work = [&terms, fast, &blocks, &next, &options] {
    for (std::size_t i; (i = next.fetch_add(1)) < blocks.size();) {
      if (options.cancel && options.cancel->load(std::memory_order_relaxed)) break;
      Compute(terms, fast, blocks[i], options);
    }
  };

  // Helpers round exactly like the caller: they load its x87 control word
  // and its SSE control.
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1U, kMaxThreads);
  const std::size_t helperCount = std::min<std::size_t>(cores, blocks.size()) - 1;
  const x87::FloatingPointControl control = x87::CurrentFloatingPointControl();
  std::vector<std::thread> helpers;
  for (std::size_t i = 0; i < helperCount; ++i) {
    try {
      helpers.emplace_back([&work, control] {
        x87::LoadFloatingPointControl(control);
        work();
      });
    } catch (const std::system_error&) {
      break;  // fewer threads: the others take more blocks
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();

  if (options.cancel && options.cancel->load()) {
    buffer.Truncate(before);
    return;
  }
  // The first failing sample ends the signal, as in a single pass.
  for (const Range& range : blocks) {
    if (range.error) {
      buffer.Truncate(before + 2 * static_cast<std::size_t>(range.failedAt - 1));
      std::rethrow_exception(range.error);
    }
  }
}

}  // namespace sonavel
