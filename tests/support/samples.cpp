#include "tests/support/samples.h"

#include <algorithm>
#include <functional>

namespace sonavel::test {

std::vector<std::int16_t> SamplesOf(const std::uint8_t* bytes, std::size_t size) {
  std::vector<std::int16_t> samples(size / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}

std::optional<std::size_t> Find(std::span<const std::int16_t> haystack,
                                std::span<const std::int16_t> needle, std::size_t from) {
  if (from > haystack.size()) return std::nullopt;
  const auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                              std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  if (it == haystack.end() && !needle.empty()) return std::nullopt;
  return static_cast<std::size_t>(it - haystack.begin());
}

std::optional<std::size_t> FirstSound(std::span<const std::int16_t> samples) {
  const auto it = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s; });
  if (it == samples.end()) return std::nullopt;
  return static_cast<std::size_t>(it - samples.begin());
}

std::optional<std::size_t> LastSound(std::span<const std::int16_t> samples) {
  const auto it = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t s) { return s; });
  if (it == samples.rend()) return std::nullopt;
  return static_cast<std::size_t>(samples.rend() - it - 1);
}

std::size_t CountSound(std::span<const std::int16_t> samples, std::size_t begin, std::size_t end) {
  end = std::min(end, samples.size());
  if (begin >= end) return 0;
  return static_cast<std::size_t>(std::count_if(
      samples.begin() + static_cast<std::ptrdiff_t>(begin),
      samples.begin() + static_cast<std::ptrdiff_t>(end), [](std::int16_t s) { return s != 0; }));
}

Follow FollowSignal(std::span<const std::int16_t> recorded, std::size_t at,
                    std::span<const std::int16_t> signal, std::size_t count) {
  std::size_t j = at;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int16_t want = signal[i % signal.size()];
    while (j < recorded.size() && recorded[j] != want && recorded[j] == 0) ++j;
    if (j >= recorded.size()) return {Follow::kTooShort, i, j};
    if (recorded[j] != want) return {Follow::kDiffers, i, j};
    ++j;
  }
  return {Follow::kFollows, count, j};
}

}  // namespace sonavel::test
