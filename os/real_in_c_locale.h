#pragma once

// Reading a real number exactly, whatever locale the process runs in.

#include <string_view>

namespace sonavel::os {

// The value of `text`, an optional sign, decimal digits with an optional "."
// and fraction (at least one digit in all), and an optional exponent ("E" or
// "e", optional sign, digits), rounded once to the nearest extended value
// (ties to even). Too large gives an infinity, too small zero (of the sign).
// "." is the decimal point in every locale. The text must follow the grammar.
long double ReadRealInCLocale(std::string_view text);

}  // namespace sonavel::os
