#include "analysis/weighting.h"

#include <cmath>
#include <cstdio>

namespace sonavel::analysis {

namespace {

// IEC 61672-1 Annex E: the A-weighting's poles, from their defining values.
struct APoles {
  double f1, f2, f3, f4;
};

APoles AWeightingPoles() {
  const double fr = 1000, fl = std::pow(10.0, 1.5), fh = std::pow(10.0, 3.9);
  const double d = std::sqrt(0.5), fa = std::pow(10.0, 2.45);
  const double b = (fr * fr + fl * fl * fh * fh / (fr * fr) - d * (fl * fl + fh * fh)) / (1 - d);
  const double c = fl * fl * fh * fh;
  const double root = std::sqrt(b * b - 4 * c);
  return {std::sqrt((-b - root) / 2), (3 - std::sqrt(5.0)) / 2 * fa, (3 + std::sqrt(5.0)) / 2 * fa,
          std::sqrt((-b + root) / 2)};
}

double AUnnormalised(double hz) {
  static const APoles p = AWeightingPoles();
  const double f2 = hz * hz;
  return p.f4 * p.f4 * f2 * f2 /
         ((f2 + p.f1 * p.f1) * std::sqrt((f2 + p.f2 * p.f2) * (f2 + p.f3 * p.f3)) *
          (f2 + p.f4 * p.f4));
}

// The ITU-R 468 network's transfer function at s = j*2*pi*f, as the ratio of
// the polynomials in f of its real and imaginary parts.
double Itu468Unnormalised(double hz) {
  const double f = hz, f2 = f * f;
  const double h1 = -4.737338981378384e-24 * f2 * f2 * f2 + 2.043828333606125e-15 * f2 * f2 -
                    1.363894795463638e-07 * f2 + 1;
  const double h2 = 1.306612257412824e-19 * f2 * f2 * f - 2.118150887518656e-11 * f2 * f +
                    5.559488023498642e-04 * f;
  return 1.246332637532143e-4 * f / std::hypot(h1, h2);
}

}  // namespace

std::string_view WeightingName(Weighting weighting) {
  switch (weighting) {
    case Weighting::kNone:
      return "none";
    case Weighting::kA:
      return "A";
    case Weighting::kItu468:
      return "ITU-R 468";
  }
  return "none";
}

std::optional<Weighting> WeightingNamed(std::string_view name) {
  if (name == "none") return Weighting::kNone;
  if (name == "A" || name == "a") return Weighting::kA;
  if (name == "ITU-R 468" || name == "468" || name == "itu" || name == "itu-r-468")
    return Weighting::kItu468;
  return std::nullopt;
}

double WeightingGain(Weighting weighting, double hz) {
  switch (weighting) {
    case Weighting::kNone:
      return 1;
    case Weighting::kA: {
      static const double atKilohertz = AUnnormalised(1000);
      return AUnnormalised(hz) / atKilohertz;
    }
    case Weighting::kItu468: {
      static const double atKilohertz = Itu468Unnormalised(1000);
      return Itu468Unnormalised(hz) / atKilohertz;
    }
  }
  return 1;
}

std::string DescribeBand(const NoiseBand& band) {
  const auto hz = [](double f) {
    char text[32];
    if (f >= 1000)
      std::snprintf(text, sizeof text, "%g kHz", f / 1000);
    else
      std::snprintf(text, sizeof text, "%g Hz", f);
    return std::string(text);
  };
  const std::string weighting = band.weighting == Weighting::kNone ? "unweighted"
                                : band.weighting == Weighting::kA  ? "A-weighted"
                                                                   : "ITU-R 468-weighted";
  return hz(band.low) + " to " + hz(band.high) + ", " + weighting;
}

}  // namespace sonavel::analysis
