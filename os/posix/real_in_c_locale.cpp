#include "os/real_in_c_locale.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace sonavel::os {

long double ReadRealInCLocale(std::string_view text) {
  // The grammar is a subset of what strtod reads; read it in the C locale so
  // that "." is the decimal point whatever the user's locale says.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string terminated(text);
  return strtold_l(terminated.c_str(), nullptr, cLocale);
}

}  // namespace sonavel::os
