#pragma once

// The tone burst: C cycles of a sine of f hertz under a Hann window, then a
// gap of silence, repeated (C may be a fraction, as the 6.5-cycle burst of
// loudspeaker maximum-level tests).
//
// The burst lasts T = C/f seconds. Sample j of a repetition (j = 0, 1, ...;
// sample m of the signal is j = (m - 1) mod P) lies at t = j/rate, and is
//   v_j = sin(2π·f·j/rate) · sin²(π·t/T)    for t < T,
//   v_j = 0                                  after,
// the window sin²(π·t/T) = (1 - cos 2πt/T)/2 being Hann's; both sines are
// of exact whole-number turns (turn_sine.h). A repetition is the burst's
// B = ceil(T·rate) samples and then the gap's G = round(gap·rate) samples
// (a half up), so P = B + G; every repetition starts at phase 0. The level is
// the tone's amplitude, which the window only lowers.
//
// The carrier, sin(2π·f·j/rate) for j < B (0 in the gap), is the periodic
// source (periodic_source.h) and the window is the envelope's (envelope.h):
// sample m is round((peak · carrier_j) · window_j).

#include <cstdint>
#include <string>
#include <vector>

#include "signal/envelope.h"

namespace sonavel {

struct ToneBurst {
  std::int32_t frequency;          // f, hertz
  std::int64_t cyclesThousandths;  // C in thousandths: 6500 is 6.5 cycles
  std::int64_t gapMilliseconds;    // the silence after each burst
};

// B, the burst's samples, and P, those of one repetition, at `rate`.
std::int64_t BurstSamples(const ToneBurst& burst, int rate);
std::int64_t BurstPeriodSamples(const ToneBurst& burst, int rate);

// The carrier over one repetition at `rate`, and the window.
std::vector<long double> ToneBurstCarrier(const ToneBurst& burst, int rate);
BurstWindow ToneBurstWindow(const ToneBurst& burst, int rate);

// The longest repetition, burst and gap: 20 s.
inline constexpr std::int64_t kLongestBurstMilliseconds = 20000;

// Empty when the burst can be made at `rate`, else why not.
std::string ToneBurstProblem(const ToneBurst& burst, int rate);

}  // namespace sonavel
