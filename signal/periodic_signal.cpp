#include "signal/periodic_signal.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "signal/error.h"
#include "signal/exact_sample.h"
#include "signal/runtime_math.h"
#include "signal/turn_sine.h"

namespace sonavel {
namespace {

// The fade's weight at distance j (0 at the end sample) of F fade samples.
long double FadeWeightAt(std::int64_t j, std::int64_t fadeFrames) {
  return HannOfTurns(j, 2 * fadeFrames);  // sin²(π/2 · j/F)
}

void StoreSample(long double value, SampleEncoding encoding, std::uint8_t* to) {
  if (encoding == SampleEncoding::kFloat32) {
    const float f = static_cast<float>(value + 0.0L);  // no negative zero
    std::memcpy(to, &f, 4);
  } else {
    StoreIntegerSample(static_cast<std::int32_t>(x87::RoundToInteger(value)), encoding, to);
  }
}

}  // namespace

PeriodicSignal::PeriodicSignal(std::vector<long double> period, long double gain,
                               SampleEncoding encoding)
    : values_(std::move(period)),
      gain_(gain),
      encoding_(encoding),
      peak_(gain * FullScaleOf(encoding)) {
  if (values_.empty()) values_.push_back(0.0L);
  if (encoding_ == SampleEncoding::kFloat32) {
    floats_.resize(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i)
      floats_[i] = static_cast<float>(peak_ * values_[i] + 0.0L);
  } else {
    integers_.resize(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i)
      integers_[i] = static_cast<std::int32_t>(x87::RoundToInteger(peak_ * values_[i]));
  }
}

void PeriodicSignal::Append(std::int64_t first, std::int64_t count, std::int64_t n,
                            std::int64_t fadeFrames, Channel channel, SignalBuffer& buffer) const {
  const SignalFormat format = buffer.Format();
  if (format.encoding != encoding_ || format.channels != ChannelCountOf(channel))
    throw Error("Cannot make " + DescribeFormat(format) + " samples: the signal has " +
                (ChannelCountOf(channel) == 1 ? "1 channel" : "2 channels") + " and is made for " +
                DescribeFormat({format.sampleRate, format.channels, encoding_}));
  const std::int64_t from = std::max<std::int64_t>(first, 1);
  const std::int64_t to = std::min<std::int64_t>(first + count - 1, n);
  if (count <= 0 || from > to) return;
  const int bytes = BytesPerSample(encoding_);
  const int frame = format.BytesPerFrame();
  const int offset = channel == Channel::kRight ? bytes : 0;
  const bool twice = channel == Channel::kBoth;
  std::uint8_t* out = buffer.Extend(static_cast<std::size_t>(to - from + 1) * frame);
  const std::int64_t period = Period();
  std::int64_t index = (from - 1) % period;
  const bool isFloat = encoding_ == SampleEncoding::kFloat32;
  for (std::int64_t m = from; m <= to; ++m, out += frame) {
    std::uint8_t* at = out + offset;
    const std::int64_t distance = std::min(m - 1, n - m);
    if (distance < fadeFrames) {
      StoreSample(
          peak_ * values_[static_cast<std::size_t>(index)] * FadeWeightAt(distance, fadeFrames),
          encoding_, at);
    } else if (isFloat) {
      std::memcpy(at, &floats_[static_cast<std::size_t>(index)], 4);
    } else {
      StoreIntegerSample(integers_[static_cast<std::size_t>(index)], encoding_, at);
    }
    if (twice) std::memcpy(at + bytes, at, static_cast<std::size_t>(bytes));
    if (++index == period) index = 0;
  }
}

std::int64_t WholePeriodSamples(std::int64_t n, std::int64_t period) {
  const std::int64_t most = std::max<std::int64_t>(1, INT32_MAX / period);
  return std::clamp<std::int64_t>((n + period / 2) / period, 1, most) * period;
}

long double PeakOf(const std::vector<long double>& period) {
  long double peak = 0.0L;
  for (const long double v : period) peak = std::max(peak, v < 0 ? -v : v);
  return peak;
}

long double RmsOf(const std::vector<long double>& period) {
  long double sum = 0.0L;
  for (const long double v : period) sum += v * v;
  return period.empty() ? 0.0L : x87::Sqrt(sum / static_cast<long double>(period.size()));
}

void NormalisePeak(std::vector<long double>& period) {
  const long double peak = PeakOf(period);
  if (peak == 0.0L) return;
  for (long double& v : period) v /= peak;
}

}  // namespace sonavel
