#pragma once

// A decimal text to the nearest x87 extended value, by exact integer
// arithmetic: the same result on every system, whatever its C library does.

#include <string_view>

namespace sonavel::os {

// As ReadRealInCLocale (real_in_c_locale.h): correctly rounded to 64 bits of
// significand, subnormals included, ties to even.
long double ReadDecimalReal(std::string_view text);

}  // namespace sonavel::os
