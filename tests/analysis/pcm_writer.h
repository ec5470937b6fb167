#pragma once

// Test signals made here from their formulas, and written as raw PCM.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace sonavel::test {

// A sum of sines: amplitude (relative to full scale), frequency in Hz, phase.
struct Partial {
  double amplitude, frequency, phase = 0;
};

inline std::vector<double> Sines(const std::vector<Partial>& partials, double rate,
                                 std::int64_t frames) {
  std::vector<double> x(static_cast<std::size_t>(frames), 0.0);
  for (const Partial& p : partials)
    for (std::int64_t i = 0; i < frames; ++i)
      x[static_cast<std::size_t>(i)] +=
          p.amplitude *
          std::sin(2 * std::numbers::pi * p.frequency * static_cast<double>(i) / rate + p.phase);
  return x;
}

// `x` rounded to signed integers of `bits` (16, 24 or 32), full scale being
// the most negative code.
inline std::vector<std::int64_t> Quantised(const std::vector<double>& x, int bits) {
  const double scale = std::ldexp(1.0, bits - 1);
  std::vector<std::int64_t> codes;
  for (const double v : x)
    codes.push_back(std::clamp<std::int64_t>(std::llround(v * scale),
                                             -static_cast<std::int64_t>(scale),
                                             static_cast<std::int64_t>(scale) - 1));
  return codes;
}

// Writes integer codes as little-endian signed `bits`-bit samples.
inline void WriteRaw(const std::string& path, const std::vector<std::int64_t>& codes, int bits) {
  std::ofstream out(path, std::ios::binary);
  for (const std::int64_t code : codes)
    for (int b = 0; b < bits; b += 8) out.put(static_cast<char>((code >> b) & 0xFF));
}

inline void WriteRawFloat(const std::string& path, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

}  // namespace sonavel::test
