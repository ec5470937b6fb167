#include "cli/option_words.h"

#include "cli/command_line.h"

namespace sonavel::cli {

std::string LongName(std::span<const option> options, int value) {
  for (const option& o : options)
    if (o.name != nullptr && o.val == value) return std::string("--") + o.name;
  return "-" + std::string(1, static_cast<char>(value));
}

void Reject(std::span<const option> options, int value, const std::string& text,
            const std::string& what) {
  throw UsageError(LongName(options, value) + ": '" + text + "' is not " + what);
}

std::optional<std::int64_t> WholeNumberIn(std::string_view text, std::int64_t low,
                                          std::int64_t high) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace sonavel::cli
