#pragma once

// What the command line's option readers share: an option's name as the user
// knows it, the usage error for a value it cannot take, and whole numbers.

#include <getopt.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sonavel::cli {

// "--name" for an option of `options` (a getopt table ending in a null
// entry), or "-c" for one it does not name.
std::string LongName(std::span<const option> options, int value);

// Throws UsageError("--name: 'value' is not what").
[[noreturn]] void Reject(std::span<const option> options, int value, const std::string& text,
                         const std::string& what);

// Plain decimal digits (twelve at most) whose value lies in [low, high].
std::optional<std::int64_t> WholeNumberIn(std::string_view text, std::int64_t low,
                                          std::int64_t high);

}  // namespace sonavel::cli
