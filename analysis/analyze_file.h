#pragma once

// A recording measured: each channel's levels over the whole file, and its
// steady tone over a stretch of it.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/crosstalk.h"
#include "analysis/intermodulation.h"
#include "analysis/levels.h"
#include "analysis/multitone.h"
#include "analysis/polarity.h"
#include "analysis/sound_file.h"
#include "analysis/sweep_response.h"
#include "analysis/tone_analysis.h"

namespace sonavel::analysis {

// The longest stretch the tone is measured over, from the middle of the file:
// about 6 s at 44100 Hz, enough for a frequency to far better than 0.01 Hz
// and bins of a sixth of a hertz, and the time stays below that of reading
// the file for one of ten minutes.
inline constexpr std::int64_t kToneFrames = std::int64_t{1} << 18;

struct ChannelAnalysis {
  Levels levels;
  std::optional<ToneMeasurement> tone;
  // Without a clean tone (none, or one whose THD+N reaches -30 dB): a pair
  // of tones' intermodulation, or else a multitone.
  std::optional<Intermodulation> imd;
  std::optional<Multitone> multitone;
  // Without any of those, in an idle channel (not silent, its RMS at or
  // below -60 dBFS, not measured against a sweep): the RMS of what it holds
  // in the band through the weighting, relative to full scale, which its SNR
  // is read from by AES17's method.
  std::optional<double> idleNoise;
  // In a file of two channels with a tone on the other one alone: how much
  // of it this one carries.
  std::optional<Crosstalk> crosstalk;
  // With a sweep: what it went through; none for a silent channel.
  std::optional<SweepResponse> response;
  // With analyze --polarity: the polarity pulse's sign (ReadFilePolarity).
  std::optional<PolarityOutcome> polarity;
};

struct FileAnalysis {
  std::string path;
  SoundFormat format;
  // The band the noise and distortion were read in, as used: its top no
  // higher than half the rate.
  NoiseBand band;
  std::vector<ChannelAnalysis> channels;
};

// A logarithmic sweep a recording is measured against: the loudest channel of
// its file.
struct SweepReference {
  std::string path;
  int rate = 0;
  std::vector<double> samples;
  SweepLaw law;
  // Taken ahead for recordings of an expected length (see TakeSweepSpectrum);
  // none: taken for each recording.
  std::optional<SweepSpectrum> spectrum;
};

// Reads the sweep `path` (as raw PCM in `raw` when given). Throws Error as
// SoundFileReader and ReadSweepLaw do.
SweepReference ReadSweepReference(const std::string& path, const std::optional<RawFormat>& raw);

// Measures one channel's samples (relative to full scale) at `rate` Hz,
// recorded in `format`, as AnalyzeFile does; with `sweep`, deconvolved by it.
// Without `seekTone` no steady tone is sought (for a recording known to hold
// a sweep, where none is found): `tone` stays empty. Throws Error("no sweep
// of <sweep> found in <name>") when a channel that is not silent holds no
// sweep of `sweep`.
ChannelAnalysis AnalyzeChannel(std::span<const double> samples, int rate,
                               const SweepReference* sweep, const SoundFormat& format,
                               bool seekTone = true, const std::string& name = "the recording",
                               const NoiseBand& band = {});

// Reads `path` (as raw PCM in `raw` when given) and measures it; with
// `sweep`, as a recording of that sweep, each channel deconvolved by it.
// Throws Error as SoundFileReader does, Error("<path> runs at <r> Hz, the
// sweep <path> at <r> Hz") when the rates differ, Error("no sweep of
// <sweep> found in <path>") when a channel that is not silent holds none, and
// Error("<path> runs at <r> Hz: the band from <lo> to <hi> Hz lies above half
// of it") when the noise `band` holds nothing below half the rate.
FileAnalysis AnalyzeFile(const std::string& path, const std::optional<RawFormat>& raw,
                         const SweepReference* sweep = nullptr, const NoiseBand& band = {});

}  // namespace sonavel::analysis
