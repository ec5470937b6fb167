#pragma once

// The readers that turn the texts a user typed into numbers, shared by the
// window and the command line. They work on the text exactly as typed: ASCII
// digits only, independent of the user's locale.

#include <cstdint>
#include <optional>
#include <string>

namespace sonavel {

// Strict whole number: optional leading blanks (the space character only),
// then either an optional sign and decimal digits whose value lies within the
// 32-bit signed range, or "$" and hexadecimal digits whose value fits in 32
// bits, taken as two's complement ("$FFFFFFFF" is -1). Nothing may follow the
// digits. Anything else throws Error("'<text>' is not a valid integer value").
std::int32_t ReadWholeNumber(const std::string& text);

// The same grammar: the value of a strict whole number, or none.
std::optional<std::int32_t> ReadStrictWholeNumber(const std::string& text);

// "'<text>' is not a valid integer value".
std::string InvalidIntegerMessage(const std::string& text);

// Lenient whole number, for normalising a field that only needs some number to
// clamp. A strict whole number gives its value. Any other text gives the
// decimal digits read after the leading blanks and an optional sign, up to the
// first other character, without the sign: "-3.5" gives 3, "abc" and "" give 0.
// Reading stops before a digit that would push the value past ten digits'
// worth; a ten-digit text just past 2147483647 wraps negative. Never throws.
std::int32_t ReadWholeNumberLeniently(const std::string& text);

// Real number of the amplitude field: optional leading blanks, optional sign,
// decimal digits with an optional "." and fraction, optional exponent ("E" or
// "e", optional sign, digits). Such a text gives its value (overflowing to an
// infinity, underflowing to zero). Any other text is not rejected: it gives
// the mantissa digits read before the first character that does not fit, as
// a whole number without sign or decimal point ("-3.5x" gives 35, "" gives 0).
long double ReadRealNumber(const std::string& text);

// The value of a text that follows the real-number grammar above, or none.
std::optional<long double> ReadWellFormedRealNumber(const std::string& text);

// The value of the longest start of `text` that follows the real-number
// grammar above, with its sign: "-13.3 dB" gives -13.3, "-20dB" -20, "1e1"
// 10, "-2e" -2. None when the text does not start with a number ("abc", "",
// "- 3", "x-3").
std::optional<long double> ReadLeadingRealNumber(const std::string& text);

}  // namespace sonavel
