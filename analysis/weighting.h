#pragma once

// The frequency weightings a noise or distortion is read through, and the
// band it is read in.
//
// A-weighting: IEC 61672-1:2013, Annex E: the analytic poles f1 to f4 from
// the standard's defining values fr = 1 kHz, fL = 10^1.5 Hz, fH = 10^3.9 Hz,
// D^2 = 1/2 and fA = 10^2.45 Hz, normalised to 0 dB at 1 kHz.
// ITU-R 468: Recommendation ITU-R BS.468-4, the response of its weighting
// network as a ratio of polynomials in the frequency (the network's real and
// imaginary parts), normalised to 0 dB at 1 kHz (+12.2 dB at 6.3 kHz); the
// Recommendation's table of the response, with its tolerances, is what the
// tests hold it to.

#include <optional>
#include <string>
#include <string_view>

namespace sonavel::analysis {

enum class Weighting { kNone, kA, kItu468 };

// "none", "A", "ITU-R 468": the words of --weighting and of the report.
std::string_view WeightingName(Weighting weighting);
// The weighting of `name` (also "468" and "itu" for ITU-R 468, "a" for A);
// none when it names none.
std::optional<Weighting> WeightingNamed(std::string_view name);

// The weighting's amplitude gain at `hz` (1 at 1 kHz; 1 everywhere for none).
double WeightingGain(Weighting weighting, double hz);

// Where a noise and distortion is read: the band's edges are ideal (every
// component from `low` to `high` counts, none outside), through the weighting.
// The default is the audio band of 20 Hz to 20 kHz, unweighted.
struct NoiseBand {
  double low = 20, high = 20000;
  Weighting weighting = Weighting::kNone;
};

// "20 Hz to 20 kHz, unweighted", "22 Hz to 22 kHz, A-weighted".
std::string DescribeBand(const NoiseBand& band);

}  // namespace sonavel::analysis
