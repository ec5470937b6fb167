#pragma once

// Pieces of JSON text.

#include <optional>
#include <string>
#include <string_view>

namespace sonavel::cli {

// `text` as a JSON string, quotes included: quote, backslash and control
// characters escaped, and every byte that is not part of valid UTF-8 replaced
// by U+FFFD, so that the result is always valid JSON.
std::string JsonString(std::string_view text);

// `value` with `decimals` decimals; null when it is none or not finite.
std::string JsonNumber(std::optional<double> value, int decimals);

// `value` with `digits` significant digits; null when it is none or not finite.
std::string JsonSignificant(std::optional<double> value, int digits);

}  // namespace sonavel::cli
