#pragma once

// Small helpers for comparing recorded sound with what was played.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sonavel::test {

// 16-bit little-endian samples from raw bytes (a trailing odd byte is ignored).
std::vector<std::int16_t> SamplesOf(const std::uint8_t* bytes, std::size_t size);

// Where `needle` first occurs in `haystack` at or after `from`.
std::optional<std::size_t> Find(std::span<const std::int16_t> haystack,
                                std::span<const std::int16_t> needle, std::size_t from = 0);

// Index of the first / last non-zero sample.
std::optional<std::size_t> FirstSound(std::span<const std::int16_t> samples);
std::optional<std::size_t> LastSound(std::span<const std::int16_t> samples);

// Number of non-zero samples in [begin, end).
std::size_t CountSound(std::span<const std::int16_t> samples, std::size_t begin, std::size_t end);

// How far a recording from `at` on follows `count` samples of `signal`
// repeated. A stream that a busy machine cannot keep fed may fall silent for a
// moment and carry on; such silence is skipped. The samples themselves must
// all arrive, in order, unchanged.
struct Follow {
  enum { kFollows, kDiffers, kTooShort } outcome;
  std::size_t matched;  // samples of the signal matched
  std::size_t end;      // index after the last matched sample
};
Follow FollowSignal(std::span<const std::int16_t> recorded, std::size_t at,
                    std::span<const std::int16_t> signal, std::size_t count);

}  // namespace sonavel::test
