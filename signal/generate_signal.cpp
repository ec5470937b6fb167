#include "signal/generate_signal.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "signal/error.h"
#include "signal/exact_sample.h"
#include "signal/fast_samples.h"
#include "signal/ideal_sample.h"
#include "signal/ideal_samples.h"
#include "signal/noise.h"
#include "signal/runtime_math.h"
#include "signal/waveform.h"

namespace sonavel {
namespace {

// Small enough to share a sweep evenly and to show progress, large enough
// that taking a block costs nothing.
constexpr std::int32_t kSamplesPerBlock = 8192;
constexpr unsigned kMaxThreads = 8;

// Samples [first, last] into `out` (frames of the buffer's format, sample
// `first` at out[0]). Stops at the first sample that fails and records where.
struct Range {
  std::int32_t first;
  std::int32_t last;
  std::uint8_t* out;
  std::int32_t failedAt = 0;  // 0: none
  std::exception_ptr error;
};

// One block's samples before they take their place in the frames: integers
// of the encoding, or floats.
struct Values {
  std::int32_t integers[kSamplesPerBlock];
  float floats[kSamplesPerBlock];
};

// The samples' bytes are the processor's own: little-endian.
static_assert(std::endian::native == std::endian::little);

// Integer samples of one encoding (known when compiled, so that the loop
// holds no test of it) at `first` in each frame, and at `second` too unless
// it is negative.
template <SampleEncoding kEncoding>
void PlaceIntegers(const std::int32_t* samples, std::int32_t count, int frame, int first,
                   int second, std::uint8_t* out) {
  constexpr int kWidth = kEncoding == SampleEncoding::kInteger16   ? 2
                         : kEncoding == SampleEncoding::kInteger24 ? 3
                                                                   : 4;
  const bool alone = second < 0 && frame == kWidth;  // one channel
  if (alone && kWidth == 2) {
    // One channel of 16 bits: the low half of each, in a loop the compiler
    // runs in vector lanes.
    for (std::int32_t i = 0; i < count; ++i) {
      const auto low = static_cast<std::uint16_t>(samples[i]);
      std::memcpy(out + 2 * static_cast<std::size_t>(i), &low, 2);
    }
    return;
  }
  if (alone && kWidth == 4) {  // one channel of 32 bits: the samples as they are
    std::memcpy(out, samples, 4 * static_cast<std::size_t>(count));
    return;
  }
  if (alone && kWidth == 3) {
    // One channel of 24 bits: four bytes stored at once, the fourth the
    // first byte of the next sample, which is written over it; the last
    // sample alone, since the byte after it is not this block's.
    for (std::int32_t i = 0; i + 1 < count; ++i, out += 3) std::memcpy(out, &samples[i], 4);
    if (count > 0) StoreIntegerSample(samples[count - 1], kEncoding, out);
    return;
  }
  for (std::int32_t i = 0; i < count; ++i, out += frame) {
    StoreIntegerSample(samples[i], kEncoding, out + first);
    if (second >= 0) StoreIntegerSample(samples[i], kEncoding, out + second);
  }
}

// Writes `count` samples as frames: the channel's samples in place, and
// zeros (already there: Extend gives zero bytes) on a silent channel.
void Place(const Values& values, std::int32_t count, const SignalFormat& format, Channel channel,
           std::uint8_t* out) {
  const int bytes = BytesPerSample(format.encoding);
  const int frame = format.BytesPerFrame();
  const bool left = channel != Channel::kRight;
  const bool right = channel == Channel::kRight || channel == Channel::kBoth;
  const int first = left ? 0 : bytes;
  const int second = left && right ? bytes : -1;
  switch (format.encoding) {
    case SampleEncoding::kFloat32:
      if (second < 0 && frame == 4) {  // one channel: the floats as they are
        std::memcpy(out, values.floats, 4 * static_cast<std::size_t>(count));
        return;
      }
      for (std::int32_t i = 0; i < count; ++i, out += frame) {
        std::memcpy(out + first, &values.floats[i], 4);  // little-endian IEEE single
        if (second >= 0) std::memcpy(out + second, &values.floats[i], 4);
      }
      return;
    case SampleEncoding::kInteger16:
      return PlaceIntegers<SampleEncoding::kInteger16>(values.integers, count, frame, first, second,
                                                       out);
    case SampleEncoding::kInteger24:
      return PlaceIntegers<SampleEncoding::kInteger24>(values.integers, count, frame, first, second,
                                                       out);
    case SampleEncoding::kInteger32:
      return PlaceIntegers<SampleEncoding::kInteger32>(values.integers, count, frame, first, second,
                                                       out);
  }
}

// Integer samples: rounded to the nearest, ties to even; a value whose
// rounding leaves the 32-bit range is an error. Float samples: the value
// rounded to the nearest float.
void Store(const ToneTerms& terms, long double value, Values& values, std::int32_t i) {
  if (terms.integer) {
    const long long rounded = x87::RoundToInteger(value);
    if (rounded < INT32_MIN || rounded > INT32_MAX) throw Error(kInvalidFloatingPointOperation);
    values.integers[i] = static_cast<std::int32_t>(rounded);
  } else {
    values.floats[i] = static_cast<float>(value);
  }
}

std::int64_t ComputeExact(const ToneTerms& terms, std::int32_t first, std::int32_t last,
                          Values& values, std::int32_t from, std::int32_t* current) {
  for (std::int32_t m = first; m <= last; ++m) {
    *current = m;
    Store(terms, ExactValue(terms, m), values, m - from);
  }
  return last - first + 1;
}

// A tone under the ideal rule (24 bits, 32 bits and float): its vector
// evaluation where it may be used, else IdealSample for every sample.
std::int64_t ComputeIdeal(const IdealTerms& ideal, bool fast, const Range& range, Values& values,
                          std::int32_t* current) {
  if (fast)
    return IdealSamples(ideal, range.first, range.last, values.integers, values.floats, current);
  for (std::int32_t m = range.first; m <= range.last; ++m) {
    *current = m;
    const IdealValue value = IdealSample(ideal, m);
    values.integers[m - range.first] = value.integer;
    values.floats[m - range.first] = value.real;
  }
  return range.last - range.first + 1;
}

// The tone's samples of one range: the fast path where it may be used, and
// the exact one for the fade at either end.
std::int64_t ComputeTone(const ToneTerms& terms, bool fast, const Range& range, Values& values,
                         std::int32_t* current, FastLanes lanes) {
  if (!fast) return ComputeExact(terms, range.first, range.last, values, range.first, current);
  const auto n = static_cast<std::int64_t>(terms.count);
  const auto middleFirst =
      static_cast<std::int32_t>(std::max<std::int64_t>(range.first, terms.fadeFrames + 1));
  const auto middleLast =
      static_cast<std::int32_t>(std::min<std::int64_t>(range.last, n - terms.fadeFrames));
  if (middleFirst > middleLast)
    return ComputeExact(terms, range.first, range.last, values, range.first, current);
  std::int64_t exact =
      ComputeExact(terms, range.first, middleFirst - 1, values, range.first, current);
  exact += FastSamples(terms, middleFirst, middleLast,
                       values.integers + (middleFirst - range.first), current, lanes);
  exact += ComputeExact(terms, middleLast + 1, range.last, values, range.first, current);
  return exact;
}

void Compute(const ToneTerms& terms, const IdealTerms* ideal, const SignalFormat& format,
             Channel channel, bool fast, Range& range, const SynthesisOptions& options) {
  thread_local std::unique_ptr<Values> values = std::make_unique<Values>();
  std::int32_t current = range.first;
  try {
    const FastLanes lanes =
        options.path == SynthesisPath::kFourLanes ? FastLanes::kFour : FastLanes::kWidest;
    const std::int64_t exact = ideal ? ComputeIdeal(*ideal, fast, range, *values, &current)
                                     : ComputeTone(terms, fast, range, *values, &current, lanes);
    if (options.exactSamples) options.exactSamples->fetch_add(exact, std::memory_order_relaxed);
  } catch (...) {
    range.failedAt = current;
    range.error = std::current_exception();
  }
  const std::int32_t done = (range.error ? range.failedAt : range.last + 1) - range.first;
  Place(*values, done, format, channel, range.out);
  if (options.samplesDone) {
    options.samplesDone->fetch_add(range.last - range.first + 1, std::memory_order_relaxed);
  }
}

bool UsesFastPath(const ToneTerms& terms, bool ideal, SynthesisPath path) {
  return path != SynthesisPath::kExact && FastPathAvailable() && (ideal || FastSamplesCover(terms));
}

// A noise's samples from..to, in order: its values times the peak (and the
// fade's weight), rounded as a tone's are.
void GenerateNoise(const ToneParameters& parameters, const ToneTerms& terms,
                   const SignalFormat& format, std::int32_t from, std::int32_t to,
                   std::uint8_t* out, const SynthesisOptions& options) {
  thread_local std::unique_ptr<Values> values = std::make_unique<Values>();
  std::vector<double> noise(kSamplesPerBlock);
  for (std::int32_t m = from; m <= to;) {
    if (options.cancel && options.cancel->load(std::memory_order_relaxed)) return;
    const std::int32_t count = std::min(kSamplesPerBlock, to - m + 1);
    NoiseValues(parameters, format.sampleRate, m, count, noise.data());
    if (terms.integer && !InFade(terms, m) && !InFade(terms, m + count - 1)) {
      // The common case in one tight loop: no fade, and no sample past the
      // 32-bit range (the level was checked against full scale).
      for (std::int32_t i = 0; i < count; ++i) {
        values->integers[i] = static_cast<std::int32_t>(
            x87::RoundToInteger(terms.peak * static_cast<long double>(noise[i])));
      }
    } else {
      for (std::int32_t i = 0; i < count; ++i) {
        const long double value = terms.peak * static_cast<long double>(noise[i]);
        Store(terms, InFade(terms, m + i) ? value * FadeWeight(terms, m + i) : value, *values, i);
      }
    }
    Place(*values, count, format, parameters.Channel, out);
    out += static_cast<std::size_t>(count) * format.BytesPerFrame();
    m += count;
    if (options.samplesDone) options.samplesDone->fetch_add(count, std::memory_order_relaxed);
  }
}

void CheckSignal(const ToneParameters& parameters, const SignalFormat& format) {
  CheckSynthesisFormat(format);
  CheckAudibleTone(parameters, format);
  if (ChannelCountOf(parameters.Channel) != format.channels)
    throw Error("Cannot make " + DescribeFormat(format) + " samples: the signal has " +
                (ChannelCountOf(parameters.Channel) == 1 ? "1 channel" : "2 channels"));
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
  CheckSignal(parameters, buffer.Format());
  const std::int32_t n = parameters.SampleCount;
  if (n <= 0 || !IsWaveform(parameters.Waveform) || count <= 0) return;
  // The stretch cut to 1..N, in 128 bits so that no first and count wrap.
  const auto from = static_cast<std::int32_t>(std::clamp<std::int64_t>(first, 1, n + 1LL));
  const auto to = static_cast<std::int32_t>(
      std::clamp<__int128>(static_cast<__int128>(first) + count - 1, 0, n));
  if (from > to) return;
  CheckNoiseLevel(parameters, buffer.Format());

  const std::size_t before = buffer.Size();
  const SignalFormat format = buffer.Format();
  const std::size_t frameBytes = format.BytesPerFrame();
  std::uint8_t* out = buffer.Extend(frameBytes * static_cast<std::size_t>(to - from + 1));
  const ToneTerms terms(parameters, format);
  if (IsNoise(parameters.Waveform)) {
    GenerateNoise(parameters, terms, format, from, to, out, options);
    if (options.cancel && options.cancel->load()) buffer.Truncate(before);
    return;
  }
  std::optional<IdealTerms> idealTerms;
  if (FollowsIdealRule(format.encoding)) idealTerms.emplace(parameters, format);
  const IdealTerms* ideal = idealTerms ? &*idealTerms : nullptr;
  const bool fast = UsesFastPath(terms, ideal != nullptr, options.path);

  // Samples do not depend on each other, so the signal is cut into blocks
  // that threads take in turn (a sweep's later blocks cost more); the result
  // is the same as one pass from m = from.
  std::vector<Range> blocks;
  for (std::int32_t m = from; m <= to; m += std::min(kSamplesPerBlock, to - m + 1)) {
    const std::int32_t last = m + std::min(kSamplesPerBlock, to - m + 1) - 1;
    blocks.push_back({m, last, out + frameBytes * static_cast<std::size_t>(m - from), 0, nullptr});
  }
  std::atomic<std::size_t> next{0};
  auto work = [&terms, ideal, &format, &parameters, fast, &blocks, &next, &options] {
    for (std::size_t i; (i = next.fetch_add(1)) < blocks.size();) {
      if (options.cancel && options.cancel->load(std::memory_order_relaxed)) break;
      Compute(terms, ideal, format, parameters.Channel, fast, blocks[i], options);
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
  CheckSignal(parameters, format);
  if (parameters.SampleCount <= 0 || !IsWaveform(parameters.Waveform)) return;
  CheckNoiseLevel(parameters, format);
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
