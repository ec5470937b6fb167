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

}  // namespace sonavel::test
