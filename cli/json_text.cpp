/*
 * Writes single JSON values as text, which the callers join into objects. JsonString walks its
 * input one UTF-8 sequence at a time, Utf8Length telling how far each step goes, while the number
 * functions share Format.
 */
#include "cli/json_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sonavel::cli {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, 0 when it
// does not start with one.
std::size_t Utf8Length(std::string_view text) {
  // Needs a non-empty text, since the first byte is read at once.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t low = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms. `low` is the smallest
  // code point that needs this length.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  // Each further byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // Overlong forms, surrogates and code points past Unicode's end are not UTF-8.
  if (code < low || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

std::string Format(const char* format, int precision, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, precision, value);
  return text;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  while (!text.empty()) {
    const char c = text[0];
    const std::size_t length = Utf8Length(text);
    if (length == 0) {
      json += "\\ufffd";
      // Skips one byte only, so a valid character right after a broken sequence is kept.
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      // Without the cast, bytes above 0x7F would count as control characters where char is signed.
      json += c;
    } else if (static_cast<std::uint8_t>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      json += escaped;
    } else {
      json.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return json + "\"";
}

std::string JsonNumber(std::optional<double> value, int decimals) {
  // JSON has no notation for NaN or infinity.
  if (!value || !std::isfinite(*value)) return "null";
  return Format("%.*f", decimals, *value);
}

std::string JsonSignificant(std::optional<double> value, int digits) {
  if (!value || !std::isfinite(*value)) return "null";
  // Very small or large values get an exponent, such as 1.23e-05, which JSON allows.
  return Format("%.*g", digits, *value);
}

}  // namespace sonavel::cli
