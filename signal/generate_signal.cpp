#include "signal/generate_signal.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "signal/envelope.h"
#include "signal/error.h"
#include "signal/exact_sample.h"
#include "signal/fast_samples.h"
#include "signal/ideal_sample.h"
#include "signal/runtime_math.h"

namespace sonavel {
namespace {

constexpr unsigned kMaxThreads = 8;

// The samples' bytes are the processor's own: little-endian.
static_assert(std::endian::native == std::endian::little);

// Samples [first, last] into `out` (frames of the buffer's format, sample
// `first` at out[0]). Stops at the first sample that fails and records where.
struct Range {
  std::int32_t first;
  std::int32_t last;
  std::uint8_t* out;
  std::int32_t failedAt = 0;  // 0: none
  std::exception_ptr error;
};

// Where a frame's sounding channels are: their bytes' offsets in the frame.
struct Placement {
  int offsets[kMaxChannels];
  int count = 0;
};

Placement PlacementOf(const ChannelMap& map, const SignalFormat& format) {
  Placement placement;
  for (int channel = 0; channel < format.channels; ++channel)
    if (map.Sounds(channel))
      placement.offsets[placement.count++] = channel * BytesPerSample(format.encoding);
  return placement;
}

// Integer samples of one encoding (known when compiled, so that the loop
// holds no test of it) at the placement's offsets in each frame.
template <SampleEncoding kEncoding>
void PlaceIntegers(const std::int32_t* samples, std::int32_t count, int frame, const Placement& at,
                   std::uint8_t* out) {
  constexpr int kWidth = BytesPerSample(kEncoding);
  const bool alone = at.count == 1 && frame == kWidth;  // one channel, and nothing beside it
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
  if (alone) {
    // One channel of 24 bits: four bytes stored at once, the fourth the
    // first byte of the next sample, which is written over it; the last
    // sample alone, since the byte after it is not this block's.
    for (std::int32_t i = 0; i + 1 < count; ++i, out += 3) std::memcpy(out, &samples[i], 4);
    if (count > 0) StoreIntegerSample(samples[count - 1], kEncoding, out);
    return;
  }
  if (at.count == 1) {
    for (std::int32_t i = 0; i < count; ++i, out += frame)
      StoreIntegerSample(samples[i], kEncoding, out + at.offsets[0]);
    return;
  }
  if (at.count == 2) {
    for (std::int32_t i = 0; i < count; ++i, out += frame) {
      StoreIntegerSample(samples[i], kEncoding, out + at.offsets[0]);
      StoreIntegerSample(samples[i], kEncoding, out + at.offsets[1]);
    }
    return;
  }
  for (std::int32_t i = 0; i < count; ++i, out += frame)
    for (int c = 0; c < at.count; ++c)
      StoreIntegerSample(samples[i], kEncoding, out + at.offsets[c]);
}

// Writes `count` samples as frames: the sample on each sounding channel, and
// zeros (already there: Extend gives zero bytes) on the silent ones.
void Place(const StoredSamples& values, std::int32_t count, const SignalFormat& format,
           const Placement& at, std::uint8_t* out) {
  const int frame = format.BytesPerFrame();
  switch (format.encoding) {
    case SampleEncoding::kFloat32:
      if (at.count == 1 && frame == 4) {  // one channel: the floats as they are
        std::memcpy(out, values.floats, 4 * static_cast<std::size_t>(count));
        return;
      }
      for (std::int32_t i = 0; i < count; ++i, out += frame)
        for (int c = 0; c < at.count; ++c)
          std::memcpy(out + at.offsets[c], &values.floats[i], 4);  // little-endian IEEE single
      return;
    case SampleEncoding::kInteger16:
      return PlaceIntegers<SampleEncoding::kInteger16>(values.integers, count, frame, at, out);
    case SampleEncoding::kInteger24:
      return PlaceIntegers<SampleEncoding::kInteger24>(values.integers, count, frame, at, out);
    case SampleEncoding::kInteger32:
      return PlaceIntegers<SampleEncoding::kInteger32>(values.integers, count, frame, at, out);
  }
}

// The samples of one range: the source's own where the envelope's weight is
// 1, and its values times the weight, then rounded, where it shapes them.
std::int64_t Render(SourceSamples& source, const EnvelopeStage& envelope, bool integer,
                    const Range& range, StoredSamples& stored, std::int32_t* current) {
  thread_local std::unique_ptr<long double[]> values(new long double[kSamplesPerBlock]);
  thread_local std::unique_ptr<long double[]> weights(new long double[kSamplesPerBlock]);
  std::int64_t exact = 0;
  for (std::int32_t m = range.first; m <= range.last;) {
    const EnvelopeStage::Run run = envelope.RunFrom(m, range.last);
    const std::int32_t at = m - range.first;
    if (!run.shaped) {
      exact += source.Stored(m, run.last, stored, at, current);
    } else if (run.silent) {
      for (std::int32_t k = m; k <= run.last; ++k) StoreSample(0.0L, integer, stored, at + (k - m));
    } else {
      source.Values(m, run.last, values.get(), current);
      envelope.Weights(m, run.last, weights.get());
      for (std::int32_t k = m; k <= run.last; ++k) {
        *current = k;
        StoreSample(values[k - m] * weights[k - m], integer, stored, at + (k - m));
      }
      exact += run.last - m + 1;
    }
    m = run.last + 1;
  }
  return exact;
}

// The parts of one synthesis that every range shares.
struct Synthesis {
  SourceSamples& source;
  const EnvelopeStage& envelope;
  const SignalFormat& format;
  const SynthesisOptions& options;
};

void Compute(const Synthesis& s, const Placement& placement, Range& range) {
  thread_local std::unique_ptr<StoredSamples> stored = std::make_unique<StoredSamples>();
  std::int32_t current = range.first;
  try {
    const std::int64_t exact =
        Render(s.source, s.envelope, s.format.encoding != SampleEncoding::kFloat32, range, *stored,
               &current);
    if (s.options.exactSamples) s.options.exactSamples->fetch_add(exact, std::memory_order_relaxed);
  } catch (...) {
    range.failedAt = current;
    range.error = std::current_exception();
  }
  const std::int32_t done = (range.error ? range.failedAt : range.last + 1) - range.first;
  Place(*stored, done, s.format, placement, range.out);
  if (s.options.samplesDone) {
    s.options.samplesDone->fetch_add(range.last - range.first + 1, std::memory_order_relaxed);
  }
}

bool Cancelled(const SynthesisOptions& options) {
  return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

// Samples from..to of one turn on `placement`'s channels into `out`. Returns
// the blocks made, in order; a failing one holds its error.
std::vector<Range> ComputeStretch(const Synthesis& s, const Placement& placement, std::int32_t from,
                                  std::int32_t to, std::uint8_t* out) {
  const std::size_t frameBytes = s.format.BytesPerFrame();
  std::vector<Range> blocks;
  for (std::int32_t m = from; m <= to; m += std::min(kSamplesPerBlock, to - m + 1)) {
    const std::int32_t last = m + std::min(kSamplesPerBlock, to - m + 1) - 1;
    blocks.push_back({m, last, out + frameBytes * static_cast<std::size_t>(m - from), 0, nullptr});
  }
  if (!s.source.Concurrent()) {
    for (Range& block : blocks) {
      if (Cancelled(s.options)) break;
      Compute(s, placement, block);
      if (block.error) break;
    }
    return blocks;
  }
  // Samples do not depend on each other, so the signal is cut into blocks
  // that threads take in turn (a sweep's later blocks cost more); the result
  // is the same as one pass from m = from.
  std::atomic<std::size_t> next{0};
  auto work = [&s, &placement, &blocks, &next] {
    for (std::size_t i; (i = next.fetch_add(1)) < blocks.size();) {
      if (Cancelled(s.options)) break;
      Compute(s, placement, blocks[i]);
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
  return blocks;
}

void CheckSignal(const SignalDefinition& signal, const SignalFormat& format) {
  CheckSynthesisFormat(format);
  CheckSource(signal, format);
  const int count = signal.Channels.Count();
  if (count != format.channels)
    throw Error("Cannot make " + DescribeFormat(format) + " samples: the signal has " +
                std::to_string(count) + (count == 1 ? " channel" : " channels"));
  if (FormatMaskOf(signal.Channels) != format.channelMask)
    throw Error("Cannot make " + DescribeFormat(format) + " samples: the signal's channels are " +
                ChannelNames(signal.Channels));
}

}  // namespace

void StoreSample(long double value, bool integer, StoredSamples& out, std::int32_t at) {
  if (integer) {
    const long long rounded = x87::RoundToInteger(value);
    if (rounded < INT32_MIN || rounded > INT32_MAX) throw Error(kInvalidFloatingPointOperation);
    out.integers[at] = static_cast<std::int32_t>(rounded);
  } else {
    out.floats[at] = static_cast<float>(value);
  }
}

bool FastPathAvailable() {
  return FastSamplesSupported() && DefaultFloatingPointEnvironment();
}

void GenerateSignal(const SignalDefinition& signal, SignalBuffer& buffer,
                    const SynthesisOptions& options) {
  GenerateSamples(signal, 1, FrameCountOf(signal), buffer, options);
}

void GenerateSamples(const SignalDefinition& signal, std::int64_t first, std::int64_t count,
                     SignalBuffer& buffer, const SynthesisOptions& options) {
  CheckSignal(signal, buffer.Format());
  const std::int32_t n = signal.SampleCount;
  const std::int64_t total = FrameCountOf(signal);
  if (n <= 0 || !MakesSamples(signal) || count <= 0) return;
  // The stretch cut to 1..total, in 128 bits so that no first and count wrap.
  const std::int64_t from = std::clamp<std::int64_t>(first, 1, total + 1);
  const auto to = static_cast<std::int64_t>(
      std::clamp<__int128>(static_cast<__int128>(first) + count - 1, 0, total));
  if (from > to) return;
  CheckLevel(signal, buffer.Format());

  const std::size_t before = buffer.Size();
  const SignalFormat format = buffer.Format();
  const std::size_t frameBytes = format.BytesPerFrame();
  std::uint8_t* out = buffer.Extend(frameBytes * static_cast<std::size_t>(to - from + 1));
  std::unique_ptr<SourceSamples> source;
  try {
    source = MakeSamples(signal, format, options.path);
  } catch (...) {
    buffer.Truncate(before);  // a source that cannot be made leaves no frame
    throw;
  }
  // The envelope that is left to apply: all of it, or all but the fade of a
  // source that weighs it.
  Envelope shaping = signal.Envelope;
  if (source->WeighsFade()) shaping.FadeFrames = 0;
  const EnvelopeStage envelope(shaping, n, FollowsIdealRule(format.encoding));
  const Synthesis synthesis{*source, envelope, format, options};

  // Each turn of a walk is the signal's samples 1..N on its channel.
  for (std::int64_t frame = from; frame <= to;) {
    const auto turn = static_cast<int>((frame - 1) / n);
    const auto m = static_cast<std::int32_t>((frame - 1) % n + 1);
    const auto last = static_cast<std::int32_t>(std::min<std::int64_t>(n, m + (to - frame)));
    const Placement placement = PlacementOf(
        signal.Walk ? signal.Channels.OnlyOn(TurnChannel(signal, turn)) : signal.Channels, format);
    const std::vector<Range> blocks = ComputeStretch(
        synthesis, placement, m, last, out + frameBytes * static_cast<std::size_t>(frame - from));
    if (options.cancel && options.cancel->load()) {
      buffer.Truncate(before);
      return;
    }
    // The first failing sample ends the signal, as in a single pass.
    for (const Range& range : blocks) {
      if (range.error) {
        buffer.Truncate(before +
                        frameBytes * static_cast<std::size_t>(frame - from + range.failedAt - m));
        std::rethrow_exception(range.error);
      }
    }
    frame += last - m + 1;
  }
}

void GenerateSignalInBlocks(const SignalDefinition& signal, const SignalFormat& format,
                            const std::function<void(const SignalBuffer& block)>& take,
                            const SynthesisOptions& options) {
  CheckSignal(signal, format);
  if (signal.SampleCount <= 0 || !MakesSamples(signal)) return;
  CheckLevel(signal, format);
  SignalBuffer block(format);
  const std::int64_t total = FrameCountOf(signal);
  for (std::int64_t first = 1; first <= total; first += kSamplesPerStreamBlock) {
    block.Truncate(0);
    try {
      GenerateSamples(signal, first, kSamplesPerStreamBlock, block, options);
    } catch (const Error&) {
      if (!block.Empty()) take(block);
      throw;
    }
    if (options.cancel && options.cancel->load()) return;
    take(block);
  }
}

}  // namespace sonavel
