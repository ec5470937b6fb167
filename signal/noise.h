#pragma once

// The noises: white (Gaussian), pink (-3 dB per octave) and brown (-6 dB
// per octave: the integrator y = a·y + x, a = e^(-2π·1 Hz/rate), then the
// zero (y + c·y_prev)/(1 + c), c = 5 - √24: within 0.1 dB of the line up to
// 10 kHz, 1.5 dB above it at 20 kHz at 44100 Hz), optionally limited to a band, made from a
// counter-based random generator keyed by the seed. Pink and brown noise without a band are limited
// to kPinkBandLow .. PinkBandHigh(rate), the band their level is stated over. A filtered noise, and
// any looped one, is periodic in its N samples and of exactly unit RMS and zero mean over them
// (noise.cpp says how). Sample m depends only on the seed, the colour, the band, the rate, N,
// whether it is looped, and m: the same on every machine, in any stretch and any number of threads.
// Every step is a correctly rounded double operation (no library functions,
// no contraction of a·b + c), or an x87 extended one (the filters' design, the
// period's sums), which is why the values are the same on every processor.

#include <cstdint>
#include <string>

#include "signal/signal_definition.h"
#include "signal/signal_format.h"

namespace sonavel {

// Pink noise's band without --band: 20 Hz to min(20 kHz, 0.45·rate).
inline constexpr std::int32_t kPinkBandLow = 20;
constexpr std::int32_t PinkBandHigh(int rate) {
  return rate / 20 * 9 < 20000 ? rate / 20 * 9 : 20000;
}

// The band's high-pass and low-pass, each -3 dB at its edge, overlap below an
// octave: a band LO:HI whose both filters are made (HI below half the rate)
// is at least LO:2·LO. Empty for a band the filters make, else "the band
// 5000:5001 is narrower than its filters can make: the narrowest from 5000 Hz
// is 5000:10000" (up to half the rate, where no low-pass is made).
std::string NarrowBandMessage(std::int32_t low, std::int32_t high, int rate);

// "The level -1.0 dB would clip this noise: the highest level that does not
// is -4.3 dB", both levels with one decimal, or in whole decibels ("The level
// 0 dB would clip this noise: the highest level that does not is -14 dB").
std::string NoiseClipsMessage(long double level, long double highest, bool wholeDecibels = false);

// Throws Error(NoiseClipsMessage(...)) when a sample of the noise the
// parameters describe would pass full scale in `format`: the noise is fixed
// by its seed, so its peak over the N samples is known before any is made.
// The highest level named is the largest one, in tenths of a decibel (whole
// decibels with LevelsInWholeDecibels), at which no sample does. Throws
// Error(NarrowBandMessage(...)) first for a band too narrow. Does nothing for
// a tone.
void CheckNoiseLevel(const SignalDefinition& parameters, const SignalFormat& format);

// The noise's values before its level, for samples first .. first + count -
// 1 (counted from 1, within 1..N) into `out`: plain white noise not looped is
// a standard Gaussian, sample by sample, of unit RMS for the process; any
// other is of zero mean and unit RMS over its N samples exactly, and runs its
// recursive filters from their state before sample 1, so the value of sample
// m is one fixed sequence of operations whatever the stretch. The filters'
// state after the last stretch is kept, so that stretches asked one after the
// other (blocks of a stream) continue at once instead of starting over. The
// first stretch of a noise first passes once over its N samples.
// Thread-safe.
void NoiseValues(const SignalDefinition& parameters, int sampleRate, std::int64_t first,
                 std::int64_t count, double* out);

// The noise of a signal whose source is one.
inline const NoiseSource& NoiseOf(const SignalDefinition& signal) {
  return std::get<NoiseSource>(signal.Source);
}

// Holds the noises to one value at a time, as on a processor without
// AVX-512, when `narrow`; for tests that compare the two, which give the
// same values to the last bit.
void NarrowNoiseForTests(bool narrow);

// The largest magnitude of NoiseValues over samples 1..N.
double NoisePeak(const SignalDefinition& parameters, int sampleRate);

}  // namespace sonavel
