#pragma once

namespace sonavel {

// Rounds an extended value into the 6-byte real format (sign, 8-bit exponent,
// 40-bit significand with the leading one implied) and returns it widened back
// to extended, which is exact.
//
// Rounding looks only at the first bit below the 40 kept bits: when it is set
// the kept magnitude grows by one unit, otherwise the rest is cut off, so
// halfway cases go away from zero. A rounded magnitude below 2^-128 gives 0;
// one of 2^127 or more, an infinity or a NaN throws Error
// ("Floating point overflow"; "Invalid floating point operation" for NaN).
long double HoldReal(long double value);

}  // namespace sonavel
