#include "analysis/sine_fit.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace sonavel::analysis {

namespace {

constexpr int kMostSteps = 12;
// Steps of the rotating phasor before it is set again from cos and sin, so
// its rounding never builds up.
constexpr std::size_t kExactEvery = 256;

double Centre(std::size_t n) {
  return 0.5 * static_cast<double>(n - 1);
}

// Calls visit(i, cos p, sin p) for p = 2*pi*frequency*(i - centre), i < n.
template <typename Visit>
void ForEachPhase(std::size_t n, double frequency, Visit visit) {
  const double omega = 2.0 * std::numbers::pi * frequency;
  const std::complex<double> step = std::polar(1.0, omega);
  const double centre = Centre(n);
  std::complex<double> z;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % kExactEvery == 0)
      z = std::polar(1.0, omega * (static_cast<double>(i) - centre));
    else
      z *= step;
    visit(i, z.real(), z.imag());
  }
}

// Solves a x = b in place (b becomes x) by elimination with partial pivoting;
// false when a is singular.
template <std::size_t N>
bool Solve(std::array<std::array<double, N>, N>& a, std::array<double, N>& b) {
  for (std::size_t col = 0; col < N; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < N; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (!(std::fabs(a[pivot][col]) > 0)) return false;
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (std::size_t r = col + 1; r < N; ++r) {
      const double factor = a[r][col] / a[col][col];
      for (std::size_t c = col; c < N; ++c) a[r][c] -= factor * a[col][c];
      b[r] -= factor * b[col];
    }
  }
  for (std::size_t col = N; col-- > 0;) {
    for (std::size_t c = col + 1; c < N; ++c) b[col] -= a[col][c] * b[c];
    b[col] /= a[col][col];
  }
  return true;
}

// The least-squares fit of cos, sin, 1 and (when `slope` holds the previous
// cosine and sine amplitudes) the derivative along the frequency, scaled by
// the length. Returns the coefficients; none when the system is singular.
template <std::size_t N>
std::optional<std::array<double, N>> Fit(std::span<const double> x, double frequency,
                                         double previousCosine, double previousSine) {
  std::array<std::array<double, N>, N> normal{};
  std::array<double, N> projection{};
  const double scale = 2.0 * std::numbers::pi / static_cast<double>(x.size());
  const double centre = Centre(x.size());
  ForEachPhase(x.size(), frequency, [&](std::size_t i, double c, double s) {
    std::array<double, N> g;
    g[0] = c;
    g[1] = s;
    g[2] = 1.0;
    if constexpr (N == 4)
      g[3] = scale * (static_cast<double>(i) - centre) * (previousSine * c - previousCosine * s);
    for (std::size_t r = 0; r < N; ++r) {
      projection[r] += g[r] * x[i];
      for (std::size_t k = r; k < N; ++k) normal[r][k] += g[r] * g[k];
    }
  });
  for (std::size_t r = 0; r < N; ++r)
    for (std::size_t k = 0; k < r; ++k) normal[r][k] = normal[k][r];
  if (!Solve(normal, projection)) return std::nullopt;
  return projection;
}

}  // namespace

double SineFit::Amplitude() const {
  return std::hypot(cosine, sine);
}

std::optional<SineFit> FitSine(std::span<const double> x, double frequency) {
  const double n = static_cast<double>(x.size());
  const auto start = Fit<3>(x, frequency, 0, 0);
  if (!start) return std::nullopt;
  SineFit fit{frequency, (*start)[0], (*start)[1], (*start)[2]};
  for (int step = 0; step < kMostSteps; ++step) {
    const auto next = Fit<4>(x, fit.frequency, fit.cosine, fit.sine);
    if (!next) return std::nullopt;
    // The fourth coefficient is the change of 2*pi*frequency*n.
    const double change = (*next)[3] / n;
    fit = {fit.frequency + change, (*next)[0], (*next)[1], (*next)[2]};
    if (!(fit.frequency > 0 && fit.frequency < 0.5)) return std::nullopt;
    // Settled when the phase moves by less than a nanoradian across x.
    if (std::fabs(change) * n * 2.0 * std::numbers::pi < 1e-9) {
      // The amplitudes at the settled frequency.
      const auto last = Fit<3>(x, fit.frequency, 0, 0);
      if (!last) return std::nullopt;
      fit.cosine = (*last)[0];
      fit.sine = (*last)[1];
      fit.offset = (*last)[2];
      return fit;
    }
  }
  return std::nullopt;
}

std::optional<SineFit> FitAt(std::span<const double> x, double frequency) {
  const auto fit = Fit<3>(x, frequency, 0, 0);
  if (!fit) return std::nullopt;
  return SineFit{frequency, (*fit)[0], (*fit)[1], (*fit)[2]};
}

Residue Remainder(std::span<const double> x, const SineFit& fit, int lastHarmonic) {
  const std::size_t n = x.size();
  const double count = static_cast<double>(n);
  // Harmonics that lie below half the rate by more than a bin, where cos and
  // sin can still be told apart.
  int last = 1;
  while (last < lastHarmonic && (last + 1) * fit.frequency < 0.5 - 2.0 / count) ++last;
  const std::size_t harmonics = static_cast<std::size_t>(last - 1);

  struct Sums {
    double cc = 0, cs = 0, ss = 0, xc = 0, xs = 0;
  };
  std::vector<Sums> sums(harmonics);
  double squares = 0;
  ForEachPhase(n, fit.frequency, [&](std::size_t i, double c, double s) {
    const double r = x[i] - fit.offset - fit.cosine * c - fit.sine * s;
    squares += r * r;
    const std::complex<double> z1(c, s);
    std::complex<double> z = z1;
    for (Sums& h : sums) {
      z *= z1;
      const double hc = z.real(), hs = z.imag();
      h.cc += hc * hc;
      h.cs += hc * hs;
      h.ss += hs * hs;
      h.xc += r * hc;
      h.xs += r * hs;
    }
  });

  Residue residue;
  residue.meanSquare = squares / count;
  double explained = 0;
  for (const Sums& h : sums) {
    std::array<std::array<double, 2>, 2> normal{{{h.cc, h.cs}, {h.cs, h.ss}}};
    std::array<double, 2> projection{h.xc, h.xs};
    if (!Solve(normal, projection)) projection = {0, 0};
    residue.harmonics.push_back(std::hypot(projection[0], projection[1]));
    residue.harmonicParts.push_back(projection);
    // What a least-squares fit takes away from the sum of squares.
    explained += projection[0] * h.xc + projection[1] * h.xs;
  }
  residue.noiseMeanSquare = std::fmax(0.0, squares - explained) / count;
  return residue;
}

std::vector<double> Leftover(std::span<const double> x, const SineFit& fit,
                             const Residue& residue) {
  std::vector<double> left(x.size());
  ForEachPhase(x.size(), fit.frequency, [&](std::size_t i, double c, double s) {
    double r = x[i] - fit.offset - fit.cosine * c - fit.sine * s;
    const std::complex<double> z1(c, s);
    std::complex<double> z = z1;
    for (const std::array<double, 2>& h : residue.harmonicParts) {
      z *= z1;
      r -= h[0] * z.real() + h[1] * z.imag();
    }
    left[i] = r;
  });
  return left;
}

}  // namespace sonavel::analysis
