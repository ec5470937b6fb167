#include "signal/held_real.h"

#include "signal/error.h"

namespace sonavel::held_real_detail {

void ThrowOutOfRange(bool notANumber) {
  throw Error(notANumber ? kInvalidFloatingPointOperation : kFloatingPointOverflow);
}

}  // namespace sonavel::held_real_detail
