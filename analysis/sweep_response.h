#pragma once

// The response of what a logarithmic sweep went through: the recording
// deconvolved by the sweep gives an impulse response, with the response of
// each harmonic ahead of it in time, L*ln(k) before it for harmonic k, since
// an exponential sweep x(t) = sin(2*pi*F0*L*(exp(t/L) - 1)) reaches k*f that
// long after f.

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/impulse_response.h"

namespace sonavel::analysis {

// The sweep's law, read from the sweep itself.
struct SweepLaw {
  double startHz = 0, endHz = 0;
  double rateSeconds = 0;  // L
};

// Reads F0, F1 and L from the instantaneous frequency along `sweep`.
// Throws Error("<name> is not a logarithmic sweep") when it does not rise
// exponentially.
SweepLaw ReadSweepLaw(std::span<const double> sweep, double rate, const std::string& name);

struct ResponsePoint {
  double hz, db;
};

// The response's phase at a band's centre, and its group delay over the band.
struct PhasePoint {
  double hz;
  // The phase of the response, from the sweep's start in the recording (a
  // delay of d seconds alone gives -360*f*d), in (-180, 180].
  double degrees;
  // -d(phase)/d(omega), averaged over the band weighted by power: a delay of
  // d seconds alone gives 1000*d.
  double groupDelayMs;
};

// The harmonics measured: 2 to this one.
inline constexpr int kHighestHarmonic = 5;

struct SweepResponse {
  // Where the impulse response peaks, from the start of the recording; less
  // than 0 when the recording is ahead of the sweep.
  double delayMs = 0;
  // How far after its peak the impulse response is taken for the response:
  // past its decay into the noise, as far as the recording holds.
  double windowMs = 0;
  // At 1/24 octaves (1000 * 2^(i/24) Hz) from 20 Hz, or the sweep's start,
  // to 20 kHz, half the rate or the sweep's end: the power in each 1/24-octave
  // band, in dB relative to that at 1 kHz (relative to unity gain when the
  // sweep does not reach 1 kHz).
  std::vector<ResponsePoint> response;
  // The gain at 1 kHz relative to unity that `response` is relative to, in
  // dB (0 when the sweep does not reach 1 kHz): response + gainDb is the gain.
  double gainDb = 0;
  // The phase and group delay at the same bands.
  std::vector<PhasePoint> phase;
  // Harmonics 2 to kHighestHarmonic (harmonics[k - 2] for harmonic k), by
  // the frequency that excites them, in dB relative to the fundamental at
  // that frequency; as far as the harmonic lies within the sweep and below
  // half the rate.
  std::vector<std::vector<ResponsePoint>> harmonics;
  // The impulse response, unwindowed, one value a sample from lag
  // impulseFirstLag (a lag of d: d samples after the sweep's start in the
  // recording) to the end of the window the response was taken over. It
  // begins at the sweep's start, lag 0, unless the peak lies ahead of it by
  // more than half a sample (a recording that begins after the sweep did):
  // then where the window begins. The harmonics' responses lie ahead of the window, so only a
  // delay longer than the gap to the 2nd harmonic's (L*ln(2)/2) brings them
  // into it. Lags an impulse response does not hold read 0 (ImpulseResponse::At).
  std::vector<double> impulse;
  std::int64_t impulseFirstLag = 0;
};

// The sweep's spectrum at the transform size that deconvolves recordings of
// `recordingLength` samples by it: taken ahead, while the recording is made,
// it is not taken again.
struct SweepSpectrum {
  std::size_t size = 0;  // of the transform
  std::vector<std::complex<double>> bins;
  double strongest = 0;  // the largest squared magnitude among them
};
SweepSpectrum TakeSweepSpectrum(std::span<const double> sweep, std::size_t recordingLength);

// Deconvolves `recording` by `sweep`, both at `rate` Hz; with `spectrum`,
// taken ahead for a recording of this length, the sweep is not transformed
// again (one taken for another length is passed over). The response covers
// the frequencies swept while the recording ran. None when the recording
// holds no sweep: its impulse response has no peak 30 dB over its noise, or
// the sweep it places lies outside the recording.
std::optional<SweepResponse> MeasureSweepResponse(std::span<const double> recording,
                                                  std::span<const double> sweep,
                                                  const SweepLaw& law, double rate,
                                                  const SweepSpectrum* spectrum = nullptr);

// The response from an impulse response (whole, or the stretch around its
// peak) of a recording of `recordingLength` samples of a sweep of
// `sweepLength` samples; none as MeasureSweepResponse.
std::optional<SweepResponse> ResponseOfImpulse(const ImpulseResponse& ir,
                                               std::int64_t recordingLength,
                                               std::int64_t sweepLength, const SweepLaw& law,
                                               double rate);

}  // namespace sonavel::analysis
