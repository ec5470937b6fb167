#include "os/real_in_c_locale.h"

#include "os/decimal_real.h"

namespace sonavel::os {

// The C library's readers follow the locale, and its from_chars rounds long
// double to double: the exact reader of our own it is.
long double ReadRealInCLocale(std::string_view text) {
  return ReadDecimalReal(text);
}

}  // namespace sonavel::os
