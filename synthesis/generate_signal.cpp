#include "synthesis/generate_signal.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "synthesis/error.h"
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

// Samples [first, last] into `out` (one 16-bit frame each, sample `first` at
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
  GenerateSamples(parameters, 1, parameters.SampleCount, buffer, options);
}

void GenerateSamples(const ToneParameters& parameters, std::int64_t first, std::int64_t count,
                     SignalBuffer& buffer, const SynthesisOptions& options) {
  CheckSynthesisFormat(buffer.Format());
  const std::int32_t n = parameters.SampleCount;
  if (n <= 0 || !IsWaveform(parameters.Waveform) || count <= 0) return;
  // The stretch cut to 1..N, in 128 bits so that no first and count wrap.
  const auto from = static_cast<std::int32_t>(std::clamp<std::int64_t>(first, 1, n + 1LL));
  const auto to = static_cast<std::int32_t>(
      std::clamp<__int128>(static_cast<__int128>(first) + count - 1, 0, n));
  if (from > to) return;

  const std::size_t before = buffer.Size();
  const std::size_t frameBytes = buffer.Format().BytesPerFrame();
  std::uint8_t* out = buffer.Extend(frameBytes * static_cast<std::size_t>(to - from + 1));
  const ToneTerms terms(parameters, buffer.Format());
  const bool fast = UsesFastPath(terms, options.path);

  // Samples do not depend on each other, so the signal is cut into blocks
  // that threads take in turn (a sweep's later blocks cost more); the result
  // is the same as one pass from m = from.
  std::vector<Range> blocks;
  for (std::int32_t m = from; m <= to; m += std::min(kSamplesPerBlock, to - m + 1)) {
    const std::int32_t last = m + std::min(kSamplesPerBlock, to - m + 1) - 1;
    blocks.push_back({m, last, out + frameBytes * static_cast<std::size_t>(m - from), 0, nullptr});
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
      buffer.Truncate(before + frameBytes * static_cast<std::size_t>(range.failedAt - from));
      std::rethrow_exception(range.error);
    }
  }
}

void GenerateSignalInBlocks(const ToneParameters& parameters, const SignalFormat& format,
                            const std::function<void(const SignalBuffer& block)>& take,
                            const SynthesisOptions& options) {
  CheckSynthesisFormat(format);
  if (parameters.SampleCount <= 0 || !IsWaveform(parameters.Waveform)) return;
  SignalBuffer block(format);
  for (std::int64_t first = 1; first <= parameters.SampleCount; first += kSamplesPerStreamBlock) {
    block.Truncate(0);
    try {
      GenerateSamples(parameters, first, kSamplesPerStreamBlock, block, options);
    } catch (const Error&) {
      if (!block.Empty()) take(block);
      throw;
    }
    if (options.cancel && options.cancel->load()) return;
    take(block);
  }
}

}  // namespace sonavel
