#pragma once

// The waveforms, in the order of their indices. The window's list, the
// command line's names and the synthesis all take them from here.

#include <array>
#include <optional>
#include <string_view>

namespace sonavel {

enum class Waveform { kSine = 0, kSquare = 1, kTriangular = 2 };

struct WaveformName {
  Waveform waveform;
  std::string_view title;  // as the window lists it: "Sine"
  std::string_view key;    // as the command line takes it: "sine"
};

inline constexpr std::array<WaveformName, 3> kWaveforms{{
    {Waveform::kSine, "Sine", "sine"},
    {Waveform::kSquare, "Square", "square"},
    {Waveform::kTriangular, "Triangular", "triangular"},
}};

// The index a ToneParameters carries for `waveform`.
constexpr int IndexOf(Waveform waveform) {
  return static_cast<int>(waveform);
}

// The waveform of an index, or none for an index no waveform has.
constexpr std::optional<Waveform> WaveformAt(int index) {
  for (const WaveformName& w : kWaveforms)
    if (IndexOf(w.waveform) == index) return w.waveform;
  return std::nullopt;
}

}  // namespace sonavel
