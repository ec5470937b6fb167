#pragma once

// The waveforms, in the order of the window's list. The window's list, the
// command line's names and the synthesis all take them from here.
//
// A new waveform is an enumerator and its names here, its shape and sweep
// factor in exact_sample.cpp, and its answer in FastShapeOf
// (fast_samples.cpp: none, until the vector evaluation has a kernel for it);
// the compiler points at each switch.

#include <array>
#include <string_view>

namespace sonavel {

// The three tones, then the two noises (generated from a seed, see
// noise.h), whose sample values do not follow a frequency.
enum class Waveform : int {
  kSine = 0,
  kSquare = 1,
  kTriangular = 2,
  kWhiteNoise = 3,
  kPinkNoise = 4,
};

struct WaveformName {
  Waveform waveform;
  std::string_view title;  // as the window lists it: "Sine"
  std::string_view key;    // as the command line takes it: "sine"
};

inline constexpr auto kWaveforms = std::to_array<WaveformName>({
    {Waveform::kSine, "Sine", "sine"},
    {Waveform::kSquare, "Square", "square"},
    {Waveform::kTriangular, "Triangular", "triangular"},
    {Waveform::kWhiteNoise, "White Noise", "white"},
    {Waveform::kPinkNoise, "Pink Noise", "pink"},
});

// True for the noises: no frequency, a seed, an RMS level.
constexpr bool IsNoise(Waveform waveform) {
  return waveform == Waveform::kWhiteNoise || waveform == Waveform::kPinkNoise;
}

// The place of `waveform` in the window's list.
constexpr int IndexOf(Waveform waveform) {
  return static_cast<int>(waveform);
}

// The waveform at a place in the window's list. An index no waveform has
// gives a value that names none, of which the synthesis makes no samples.
constexpr Waveform WaveformAt(int index) {
  return static_cast<Waveform>(index);
}

// True when `waveform` names one of kWaveforms.
constexpr bool IsWaveform(Waveform waveform) {
  for (const WaveformName& w : kWaveforms)
    if (w.waveform == waveform) return true;
  return false;
}

}  // namespace sonavel
