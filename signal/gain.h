#pragma once

namespace sonavel {

// The amplitude factor for a level in decibels relative to full scale,
// 10^(level × 0.05), as a held 6-byte real (see held_real.h). 0 dB gives
// exactly 1, and so does any level above it once held: no level is ever
// louder than full scale. Throws Error("Floating point overflow") when the
// level cannot be held, or the power leaves the extended range.
long double GainOf(long double levelInDecibels);

// The runtime's real power: 1 for an exponent of exactly 0; repeated squaring
// (and a reciprocal for negative exponents) for other whole exponents of
// magnitude up to 2147483647; e^(exponent × ln base) otherwise. An infinite
// result throws Error("Floating point overflow").
long double Power(long double base, long double exponent);

}  // namespace sonavel
