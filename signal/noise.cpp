#include "signal/noise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include <immintrin.h>

#include "signal/error.h"
#include "signal/gain.h"
#include "signal/kernel_coefficients.h"
#include "signal/runtime_math.h"

// Contraction of a·b + c into one rounding is switched off for this file
// (CMakeLists.txt): every value is a fixed sequence of correctly rounded
// double operations, the same on every processor.

namespace sonavel {
namespace {

using namespace kernel;

// ---- The random words: SplitMix64's output function on a counter. ----

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15u;

constexpr std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// Word i (from 0) of the sequence keyed by the seed.
inline std::uint64_t Word(std::uint64_t key, std::uint64_t i) {
  return Mix(key + (i + 1) * kGolden);
}

// ---- ln, sine and cosine in double, by fixed polynomials. ----

// ln u for 0 < u <= 1: u = f·2^e with f in [√½, √2), then
// ln f = 2·atanh(s), s = (f-1)/(f+1), by the classic minimax polynomial.
double Log(double u) {
  std::uint64_t bits;
  std::memcpy(&bits, &u, 8);
  int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  bits = (bits & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u;  // f in [1, 2)
  double f;
  std::memcpy(&f, &bits, 8);
  if (f > 1.4142135623730951) {
    f *= 0.5;
    ++e;
  }
  constexpr double kLn2High = 6.93147180369123816490e-01, kLn2Low = 1.90821492927058770002e-10;
  const double g = f - 1.0;
  const double s = g / (2.0 + g);
  const double z = s * s;
  const double w = z * z;
  const double r =
      z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7))) + w * (kLg2 + w * (kLg4 + w * kLg6));
  const double halfSquare = 0.5 * g * g;
  const double k = e;
  return k * kLn2High - ((halfSquare - (s * (halfSquare + r) + k * kLn2Low)) - g);
}

// cos 2πv and sin 2πv for v = y·2^-53 in [0, 1): a quarter turn q is taken
// out exactly, and the rest, |x| <= π/4, goes through the kernels.
void CosSinOfTurn(double v, double& cosine, double& sine) {
  constexpr double kHalfPi = 1.57079632679489655800e+00;
  // q = 4v rounded to the nearest whole number, ties to even, in integers
  // (4v = y·2^-51 exactly); 4v - q is exact.
  const auto y = static_cast<std::uint64_t>(v * 0x1p53);
  const std::uint64_t q = (y + (1ULL << 50) - 1 + ((y >> 51) & 1)) >> 51;
  const double x = (4.0 * v - static_cast<double>(q)) * kHalfPi;
  const double z = x * x;
  const double s = x + x * z * (kS1 + z * (kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)))));
  const double c =
      1.0 - 0.5 * z + z * z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
  switch (q & 3) {
    case 0:
      cosine = c, sine = s;
      break;
    case 1:
      cosine = -s, sine = c;
      break;
    case 2:
      cosine = -c, sine = -s;
      break;
    default:
      cosine = s, sine = -c;
      break;
  }
}

// The largest magnitude of a white value: √(-2 ln 2^-53).
constexpr double kWhitePeak = 8.5716814;

// Eight pairs at a time with AVX-512 (F and DQ): the same operations as Log,
// CosSinOfTurn and PairsOneByOne in the same order, each correctly rounded in
// every lane, so the values are those of the one-at-a-time code. (Where a
// step's result is an integer known already, it is taken instead: both are
// exact, so they are the same.)
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
typedef double Doubles __attribute__((vector_size(64)));
typedef std::uint64_t Words __attribute__((vector_size(64)));
typedef std::int64_t Integers __attribute__((vector_size(64)));

inline Words MixWide(Words z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

inline Doubles Select(Integers mask, Doubles a, Doubles b) {
  return mask ? a : b;
}

inline Doubles LogWide(Doubles u) {
  Words bits = reinterpret_cast<Words>(u);
  Integers e = reinterpret_cast<Integers>((bits >> 52) & 0x7FF) - 1023;
  bits = (bits & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u;
  Doubles f = reinterpret_cast<Doubles>(bits);
  const Integers big = f > 1.4142135623730951;
  f = Select(big, f * 0.5, f);
  e = e - big;  // a true mask is -1
  constexpr double kLn2High = 6.93147180369123816490e-01, kLn2Low = 1.90821492927058770002e-10;
  const Doubles g = f - 1.0;
  const Doubles s = g / (2.0 + g);
  const Doubles z = s * s;
  const Doubles w = z * z;
  const Doubles r =
      z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7))) + w * (kLg2 + w * (kLg4 + w * kLg6));
  const Doubles halfSquare = 0.5 * g * g;
  const Doubles k = __builtin_convertvector(e, Doubles);
  return k * kLn2High - ((halfSquare - (s * (halfSquare + r) + k * kLn2Low)) - g);
}

// y is v·2^53 as an integer: v = y·2^-53 exactly (y < 2^53), so it is the y
// CosSinOfTurn converts back from v, handed over instead.
inline void CosSinWide(Doubles v, Words y, Doubles& cosine, Doubles& sine) {
  constexpr double kHalfPi = 1.57079632679489655800e+00;
  const Words q = (y + ((1ULL << 50) - 1) + ((y >> 51) & 1)) >> 51;
  const Doubles x = (4.0 * v - __builtin_convertvector(q, Doubles)) * kHalfPi;
  const Doubles z = x * x;
  const Doubles s = x + x * z * (kS1 + z * (kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)))));
  const Doubles c =
      1.0 - 0.5 * z + z * z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
  const Integers quadrant = reinterpret_cast<Integers>(q & 3);
  const Integers odd = (quadrant & 1) != 0;
  const Doubles plainCos = Select(odd, -s, c);  // quadrants 0, 1
  const Doubles plainSin = Select(odd, c, s);
  const Integers turned = quadrant >= 2;
  cosine = Select(turned, -plainCos, plainCos);
  sine = Select(turned, -plainSin, plainSin);
}

// Eight pairs, k in the lanes of `counter` = key + (2k + 1)·kGolden (the
// counter of Word(key, 2k)): their cosines in `c` and sines in `s`.
__attribute__((always_inline)) inline void EightPairs(Words counter, Doubles& c, Doubles& s) {
  const Words a = MixWide(counter);
  const Words b = MixWide(counter + kGolden);
  const Doubles u = __builtin_convertvector((a >> 11) + 1, Doubles) * 0x1p-53;
  const Words y = b >> 11;
  const Doubles v = __builtin_convertvector(y, Doubles) * 0x1p-53;
  // (The masked form: the plain one starts from an undefined register.)
  const __m512d square = reinterpret_cast<__m512d>(-2.0 * LogWide(u));
  const Doubles radius = reinterpret_cast<Doubles>(_mm512_mask_sqrt_pd(square, 0xFF, square));
  Doubles cosine;
  Doubles sine;
  CosSinWide(v, y, cosine, sine);
  c = radius * cosine;
  s = radius * sine;
}

// Cosine and sine of pair k interleaved, as out[2k], out[2k+1].
inline void StorePairs(Doubles c, Doubles s, double* out) {
  const __m512i low = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
  const __m512i high = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
  const __m512d cd = reinterpret_cast<__m512d>(c), sd = reinterpret_cast<__m512d>(s);
  _mm512_storeu_pd(out, _mm512_permutex2var_pd(cd, low, sd));
  _mm512_storeu_pd(out + 8, _mm512_permutex2var_pd(cd, high, sd));
}

// Pairs k0 .. k0 + 8·groups - 1 into out, cosine then sine of each. Two
// groups of eight are made side by side: each is one long chain of
// dependent steps (the divide and the square root among them), and the
// processor overlaps the two. The counters are kept in registers and
// stepped by addition (exact, modulo 2^64), so no group waits for a store of
// the one before.
__attribute__((noinline)) void PairsWide(std::uint64_t key, std::uint64_t k0, std::int64_t groups,
                                         double* out) {
  const Words lanes = {0, 1, 2, 3, 4, 5, 6, 7};
  Words counter = key + (2 * (k0 + lanes) + 1) * kGolden;
  constexpr std::uint64_t kGroupStep = 16 * kGolden;  // eight pairs on
  std::int64_t g = 0;
  for (; g + 2 <= groups; g += 2, counter += 2 * kGroupStep, out += 32) {
    Doubles c0, s0, c1, s1;
    EightPairs(counter, c0, s0);
    EightPairs(counter + kGroupStep, c1, s1);
    StorePairs(c0, s0, out);
    StorePairs(c1, s1, out + 16);
  }
  if (g < groups) {
    Doubles c, s;
    EightPairs(counter, c, s);
    StorePairs(c, s, out);
  }
}
#pragma GCC pop_options

std::atomic<bool> narrowNoise{false};

// True when the eight-lane code may run: the processor has it, and it is not
// held to one value at a time (NarrowNoiseForTests).
bool WidePairsSupported() {
  static const bool supported =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  return supported && !narrowNoise.load(std::memory_order_relaxed);
}

// White values of samples first..first+count-1: pair k (samples 2k+1 and
// 2k+2) is the Box-Muller pair of words 2k and 2k+1, u = (a+1)·2^-53 in
// (0, 1] and v = b·2^-53 in [0, 1) from their top 53 bits: √(-2 ln u)·cos 2πv,
// then √(-2 ln u)·sin 2πv.
void PairsOneByOne(std::uint64_t key, std::uint64_t k0, std::int64_t pairs, double* out) {
  for (std::int64_t i = 0; i < pairs; ++i) {
    const std::uint64_t pair = k0 + static_cast<std::uint64_t>(i);
    const double u = static_cast<double>((Word(key, 2 * pair) >> 11) + 1) * 0x1p-53;
    const double v = static_cast<double>(Word(key, 2 * pair + 1) >> 11) * 0x1p-53;
    const double radius = std::sqrt(-2.0 * Log(u));
    double cosine;
    double sine;
    CosSinOfTurn(v, cosine, sine);
    out[2 * i] = radius * cosine;
    out[2 * i + 1] = radius * sine;
  }
}

void White(std::uint64_t key, std::int64_t first, std::int64_t count, double* out) {
  if (count <= 0) return;
  double pair[2];
  if ((first - 1) % 2 != 0) {  // the stretch starts at the sine of its pair
    PairsOneByOne(key, static_cast<std::uint64_t>((first - 1) / 2), 1, pair);
    *out++ = pair[1];
    ++first;
    if (--count == 0) return;
  }
  // Whole pairs straight into out, from pair k0 on.
  const auto k0 = static_cast<std::uint64_t>((first - 1) / 2);
  const std::int64_t pairs = count / 2;
  std::int64_t done = 0;
  if (WidePairsSupported()) {
    PairsWide(key, k0, pairs / 8, out);
    done = pairs / 8 * 8;
  }
  PairsOneByOne(key, k0 + static_cast<std::uint64_t>(done), pairs - done, out + 2 * done);
  if (count % 2 != 0) {  // and the cosine of the last pair
    PairsOneByOne(key, k0 + static_cast<std::uint64_t>(pairs), 1, pair);
    out[count - 1] = pair[0];
  }
}

// ---- The filters. ----

// tan x in extended precision, rounded to double once, by the processor's own
// instructions: the band's prewarped edges.
double TanOf(long double x) {
  const long double s = x87::Sin(x);
  return static_cast<double>(s / x87::Sqrt(1.0L - s * s));
}

// The pink filter: the cascade of first-order sections
// (1 - b·z⁻¹)/(1 - a·z⁻¹) whose poles lie at 2·10^(0.4k) Hz and zeros
// 10^0.2 higher (a pair every octave and a third), mapped by
// a = e^(-2πf/rate), up to the zero below half the rate: -3 dB per octave
// from about 5 Hz on. It runs as its partial fractions,
//   H = k0 + Σ r_s/(1 - a_s·z⁻¹),
// independent one-pole recurrences that the processor overlaps, each state
// carrying r_s·(its input). The mapping lifts the top octaves a little; a last
// zero (1 + c·z⁻¹)/(1 + c), c chosen for each rate, brings them back, to
// within 0.2 dB of the line in every third octave from 20 Hz to 20 kHz.
constexpr int kMaxPinkSections = 16;
struct PinkFilter {
  int sections = 0;
  double a[kMaxPinkSections] = {};
  double r[kMaxPinkSections] = {};
  double k0 = 0.0;
  double g0 = 1.0;  // 1/(1 + c)
  double g1 = 0.0;  // c/(1 + c)
};

double TopCorrectionOf(int rate) {
  // The rate of kSampleRates nearest `rate`, and its measured best zero.
  constexpr std::pair<int, double> kCorrections[] = {{44100, 0.140},  {48000, 0.145},
                                                     {88200, 0.085},  {96000, 0.095},
                                                     {176400, 0.065}, {192000, 0.070}};
  double best = kCorrections[0].second;
  long long distance = -1;
  for (const auto& [r, c] : kCorrections) {
    const long long d = std::llabs(static_cast<long long>(r) - rate);
    if (distance < 0 || d < distance) distance = d, best = c;
  }
  return best;
}

// A second-order section in direct form I.
struct Biquad {
  double b0, b1, b2, a1, a2;
};

// Fourth-order Butterworth high-pass at `low` and low-pass at `high` (each
// two sections, Q = 1/(2 cos π/8) and 1/(2 cos 3π/8)), by the bilinear
// transform with the edges prewarped, k = tan(π·f/rate), so that each is
// -3 dB at its edge; an edge at or past half the rate, or at 0, is left out.
std::vector<Biquad> BandOf(std::int32_t low, std::int32_t high, int rate) {
  std::vector<Biquad> sections;
  const long double oneOverRate = x87::Reciprocal(static_cast<std::uint32_t>(rate));
  constexpr double kQ[] = {0.54119610014619698, 1.3065629648763766};
  const long double pi = x87::kTwoPi / 2;
  if (low > 0 && 2LL * low < rate) {
    const double k = TanOf(pi * low * oneOverRate);
    for (const double q : kQ) {
      const double norm = 1.0 / (1.0 + k / q + k * k);
      sections.push_back(
          {norm, -2.0 * norm, norm, 2.0 * (k * k - 1.0) * norm, (1.0 - k / q + k * k) * norm});
    }
  }
  if (high > 0 && 2LL * high < rate) {
    const double k = TanOf(pi * high * oneOverRate);
    for (const double q : kQ) {
      const double norm = 1.0 / (1.0 + k / q + k * k);
      const double b0 = k * k * norm;
      sections.push_back(
          {b0, 2.0 * b0, b0, 2.0 * (k * k - 1.0) * norm, (1.0 - k / q + k * k) * norm});
    }
  }
  return sections;
}

// The band a noise is limited to: the one asked, or for pink noise without
// one, 20 Hz to min(20 kHz, 0.45·rate), the band its level is stated over.
std::pair<std::int32_t, std::int32_t> BandEdgesOf(const NoiseSource& p, int rate) {
  if (p.BandLow != 0 || p.BandHigh != 0 || p.Colour == NoiseColour::kWhite)
    return {p.BandLow, p.BandHigh};
  return {kPinkBandLow, PinkBandHigh(rate)};
}

PinkFilter PinkOf(int rate) {
  PinkFilter f;
  const long double oneOverRate = x87::Reciprocal(static_cast<std::uint32_t>(rate));
  const long double step = x87::Exp(0.4L * x87::Ln(10.0L));  // 10^0.4
  const long double half = x87::Exp(0.2L * x87::Ln(10.0L));  // 10^0.2
  long double a[kMaxPinkSections];
  long double b[kMaxPinkSections];
  for (long double pole = 2.0L; pole * half * 2 < rate && f.sections < kMaxPinkSections;
       pole *= step) {
    a[f.sections] = x87::Exp(-x87::kTwoPi * pole * oneOverRate);
    b[f.sections] = x87::Exp(-x87::kTwoPi * pole * half * oneOverRate);
    ++f.sections;
  }
  // k0 = Π b/a; r_s = Π_j (1 - b_j/a_s) / Π_{j≠s} (1 - a_j/a_s), in extended
  // precision: the poles interlace with the zeros, so every r_s is positive.
  long double k0 = 1.0L;
  for (int j = 0; j < f.sections; ++j) k0 *= b[j] / a[j];
  f.k0 = static_cast<double>(k0);
  for (int s = 0; s < f.sections; ++s) {
    long double r = 1.0L;
    for (int j = 0; j < f.sections; ++j) {
      r *= 1.0L - b[j] / a[s];
      if (j != s) r /= 1.0L - a[j] / a[s];
    }
    f.a[s] = static_cast<double>(a[s]);
    f.r[s] = static_cast<double>(r);
  }
  const double c = TopCorrectionOf(rate);
  f.g0 = 1.0 / (1.0 + c);
  f.g1 = c / (1.0 + c);
  return f;
}

// The sum of the sixteen sections, z_s + z_(s+8) given as h: in this order,
// the same for the one-at-a-time and the vector code.
inline double SumOfSections(const double* h) {
  return ((h[0] + h[4]) + (h[2] + h[6])) + ((h[1] + h[5]) + (h[3] + h[7]));
}

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq")
// The sums of sections of eight samples at once: h[j] holds sample j's
// z_s + z_(s+8) in lane s; lane j of the result is SumOfSections of h[j].
// Each add is a vertical one between lanes that SumOfSections adds, in its
// tree: first (s, s+4), then (s, s+2) of those, then (0, 1).
inline Doubles SumsOfSections(const Doubles* h) {
  Doubles t[4];  // samples 2i, 2i+1: h0+h4, h1+h5, h2+h6, h3+h7 each
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    t[i] = __builtin_shufflevector(h[2 * i], h[2 * i + 1], 0, 1, 2, 3, 8, 9, 10, 11) +
           __builtin_shufflevector(h[2 * i], h[2 * i + 1], 4, 5, 6, 7, 12, 13, 14, 15);
  }
  // Samples 4i .. 4i+3: (h0+h4)+(h2+h6), (h1+h5)+(h3+h7) each.
  Doubles u[2];
#pragma GCC unroll 2
  for (int i = 0; i < 2; ++i) {
    u[i] = __builtin_shufflevector(t[2 * i], t[2 * i + 1], 0, 1, 4, 5, 8, 9, 12, 13) +
           __builtin_shufflevector(t[2 * i], t[2 * i + 1], 2, 3, 6, 7, 10, 11, 14, 15);
  }
  return __builtin_shufflevector(u[0], u[1], 0, 2, 4, 6, 8, 10, 12, 14) +
         __builtin_shufflevector(u[0], u[1], 1, 3, 5, 7, 9, 11, 13, 15);
}

// The pink filter over x, eight samples at a time: the two state vectors
// (sections 0-7 and 8-15, a lane each) step through the eight samples, the
// only chain from sample to sample, keeping each sample's z_s + z_(s+8);
// the rest, SumsOfSections, p = k0·x + Σ and g0·p + g1·(the previous p),
// is done for the eight together, the previous p's by a shift of lanes.
// Values past the last eight go one at a time. Each is then times `scale`.
__attribute__((noinline)) void PinkWide(const PinkFilter& f, double* state, double& lastValue,
                                        double* x, std::int64_t count, double scale) {
  Doubles low, high, aLow, aHigh, rLow, rHigh;
  for (int s = 0; s < 8; ++s) {
    low[s] = state[s], high[s] = state[s + 8];
    aLow[s] = f.a[s], aHigh[s] = f.a[s + 8];
    rLow[s] = f.r[s], rHigh[s] = f.r[s + 8];
  }
  Doubles previous = {};  // lane 7: the p before the block
  previous[7] = lastValue;
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    Doubles half[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      const double v = x[i + j];
      low = aLow * low + rLow * v;
      high = aHigh * high + rHigh * v;
      half[j] = low + high;
    }
    Doubles values;
    std::memcpy(&values, x + i, sizeof values);
    const Doubles p = f.k0 * values + SumsOfSections(half);
    const Doubles before = __builtin_shufflevector(previous, p, 7, 8, 9, 10, 11, 12, 13, 14);
    const Doubles y = (f.g0 * p + f.g1 * before) * scale;
    std::memcpy(x + i, &y, sizeof y);
    previous = p;
  }
  double last = previous[7];
  for (; i < count; ++i) {
    const double v = x[i];
    low = aLow * low + rLow * v;
    high = aHigh * high + rHigh * v;
    const Doubles half = low + high;
    double h[8];
    for (int s = 0; s < 8; ++s) h[s] = half[s];
    const double p = f.k0 * v + SumOfSections(h);
    x[i] = (f.g0 * p + f.g1 * last) * scale;
    last = p;
  }
  for (int s = 0; s < 8; ++s) state[s] = low[s], state[s + 8] = high[s];
  lastValue = last;
}
#pragma GCC pop_options

// One noise: its key, its filters, and their state after sample `next - 1`.
//
// A plain white noise that is not looped is the white values themselves, of
// unit power for the process. Every other noise is periodic in its N
// samples: its input is the white values of samples 1..N repeated, and the
// filters run in their steady state for that input, the state before sample
// 1 being the one they reach over the input before it (the end of the period
// before), run long enough that every pole has decayed below 2^-64. Its
// values are then made exact over the period: the mean taken out and the
// rest scaled to unit RMS, (y - mean)·scale.
class Noise {
 public:
  Noise(const SignalDefinition& p, int rate)
      : key_(Mix(NoiseOf(p).Seed + kGolden)), count_(p.SampleCount) {
    const auto [low, high] = BandEdgesOf(NoiseOf(p), rate);
    band_ = BandOf(low, high, rate);
    if (NoiseOf(p).Colour == NoiseColour::kPink) pink_ = PinkOf(rate);
    // Brown: the integrator y = a·y + x, its pole at 1 Hz, a = e^(-2π/rate):
    // -6 dB per octave, within 0.01 dB from 20 Hz up.
    if (NoiseOf(p).Colour == NoiseColour::kBrown)
      brown_ = static_cast<double>(
          x87::Exp(-x87::kTwoPi * x87::Reciprocal(static_cast<std::uint32_t>(rate))));
    const bool filtered = pink_.sections > 0 || brown_ > 0 || !band_.empty();
    periodic_ = (filtered || p.Looped) && count_ > 0;
    bandState_.assign(4 * band_.size(), 0.0);
    if (periodic_) {
      WarmUp();
      Normalise();
    }
  }

  // Unit-RMS values of samples first..first+count-1 (1 <= first, and
  // first + count - 1 <= N for a periodic noise).
  void Values(std::int64_t first, std::int64_t count, double* out) {
    if (!periodic_) {
      White(key_, first, count, out);
      return;
    }
    if (first < next_) Reset();
    if (next_ < first) {
      std::vector<double> skip(kChunk);
      while (next_ < first) {
        const std::int64_t n = std::min<std::int64_t>(kChunk, first - next_);
        White(key_, next_, n, skip.data());
        Filter(skip.data(), n);
      }
    }
    White(key_, first, count, out);
    Filter(out, count);
    for (std::int64_t i = 0; i < count; ++i) out[i] = (out[i] - mean_) * scale_;
  }

  // A bound on the magnitude of any value: the white peak for plain white
  // noise, the largest value itself for a periodic one.
  double Bound() const { return periodic_ ? peak_ : kWhitePeak; }
  bool PeakKnown() const { return periodic_; }

 private:
  static constexpr std::int64_t kChunk = 8192;

  // Back to the state before sample 1.
  void Reset() {
    next_ = 1;
    std::copy(std::begin(startPink_), std::end(startPink_), std::begin(pinkState_));
    pinkLast_ = startPinkLast_;
    brownState_ = startBrown_;
    brownLast_ = startBrownLast_;
    bandState_ = startBand_;
  }

  // Runs `count` values through the filters in place, in order; next_ moves
  // on.
  void Filter(double* x, std::int64_t count) {
    if (pink_.sections > 0) Pink(x, count, 1.0);
    if (brown_ > 0) {
      // The integrator, then the zero (1 + c·z⁻¹)/(1 + c), c = 5 - √24,
      // which takes out its rise over 1/f toward half the rate to second
      // order (c/(1 + c)² = 1/12).
      constexpr double c = 0.10102051443364380;
      constexpr double g0 = 1.0 / (1.0 + c);
      constexpr double g1 = c / (1.0 + c);
      double y = brownState_;
      double last = brownLast_;
      for (std::int64_t i = 0; i < count; ++i) {
        y = brown_ * y + x[i];
        x[i] = g0 * y + g1 * last;
        last = y;
      }
      brownState_ = y;
      brownLast_ = last;
    }
    if (band_.size() == 2) Cascade<2>(band_.data(), bandState_.data(), x, count);
    if (band_.size() == 4) Cascade<4>(band_.data(), bandState_.data(), x, count);
    next_ += count;
  }

  // The samples the filters need to forget their state: the largest pole
  // radius r (pink sections a_s; band sections √a2, their poles being
  // complex) decays below 2^-64 in 64·ln 2/(-ln r) samples.
  std::int64_t Memory() const {
    long double radius = 0.0L;
    for (int s = 0; s < pink_.sections; ++s) radius = std::max<long double>(radius, pink_.a[s]);
    radius = std::max<long double>(radius, brown_);
    for (const Biquad& q : band_) radius = std::max(radius, x87::Sqrt(q.a2));
    if (radius <= 0.0L) return 0;
    const long double samples = 64.0L * x87::Ln(2.0L) / -x87::Ln(radius);
    return static_cast<std::int64_t>(samples) + 2;
  }

  // Runs the filters over the periodic input before sample 1, from sample
  // N - (memory mod N) + 1 on, wrapping from N to 1, and keeps the state
  // reached as the start.
  void WarmUp() {
    const std::int64_t memory = Memory();
    std::vector<double> x(kChunk);
    std::int64_t at = count_ - memory % count_ + 1;  // in 1..N+1
    if (at > count_) at = 1;
    for (std::int64_t left = memory; left > 0;) {
      const std::int64_t n = std::min({kChunk, left, count_ - at + 1});
      White(key_, at, n, x.data());
      Filter(x.data(), n);
      left -= n;
      at += n;
      if (at > count_) at = 1;
    }
    std::copy(std::begin(pinkState_), std::end(pinkState_), std::begin(startPink_));
    startPinkLast_ = pinkLast_;
    startBrown_ = brownState_;
    startBrownLast_ = brownLast_;
    startBand_ = bandState_;
    Reset();
  }

  // The mean and the scale that make the period's values of zero mean and
  // unit RMS, from one pass over it in extended precision; the largest
  // magnitude of the values they give, made by the same operations.
  void Normalise() {
    std::vector<double> x(kChunk);
    long double sum = 0.0L;
    long double squares = 0.0L;
    double lowest = 0.0, highest = 0.0;
    for (std::int64_t m = 1; m <= count_; m += kChunk) {
      const std::int64_t n = std::min(kChunk, count_ - m + 1);
      White(key_, m, n, x.data());
      Filter(x.data(), n);
      for (std::int64_t i = 0; i < n; ++i) {
        sum += x[i];
        squares += static_cast<long double>(x[i]) * x[i];
        if (m + i == 1 || x[i] < lowest) lowest = x[i];
        if (m + i == 1 || x[i] > highest) highest = x[i];
      }
    }
    const long double mean = sum / count_;
    const long double spread = squares / count_ - mean * mean;
    mean_ = static_cast<double>(mean);
    scale_ = spread > 0.0L ? static_cast<double>(1.0L / x87::Sqrt(spread)) : 0.0;
    peak_ = std::max(std::fabs((highest - mean_) * scale_), std::fabs((lowest - mean_) * scale_));
    Reset();
  }

  // Each value: z_s = a_s·z_s + r_s·x for every section, then p = k0·x + Σ z_s
  // (SumOfSections), then g0·p + g1·(the previous p), times `scale`. Sixteen
  // sections at a time where the processor has AVX-512, the same operations
  // in each lane (PinkWide).
  void Pink(double* x, std::int64_t count, double scale) {
    if (WidePairsSupported()) {
      PinkWide(pink_, pinkState_, pinkLast_, x, count, scale);
      return;
    }
    const PinkFilter& f = pink_;
    double z[kMaxPinkSections];
    std::copy(std::begin(pinkState_), std::end(pinkState_), z);
    double last = pinkLast_;
    for (std::int64_t i = 0; i < count; ++i) {
      const double v = x[i];
      for (int s = 0; s < kMaxPinkSections; ++s) z[s] = f.a[s] * z[s] + f.r[s] * v;
      double half[8];
      for (int s = 0; s < 8; ++s) half[s] = z[s] + z[s + 8];
      const double p = f.k0 * v + SumOfSections(half);
      x[i] = (f.g0 * p + f.g1 * last) * scale;
      last = p;
    }
    std::copy(z, z + kMaxPinkSections, std::begin(pinkState_));
    pinkLast_ = last;
  }

  // The band's sections over the values, one after the other for each value,
  // each with its state (x1, x2, y1, y2) in locals: the same operations as one
  // section over all values after the other, while the processor overlaps
  // the sections' recurrences.
  template <int kSections>
  static void Cascade(const Biquad* q, double* state, double* x, std::int64_t count) {
    double x1[kSections], x2[kSections], y1[kSections], y2[kSections];
    for (int s = 0; s < kSections; ++s)
      x1[s] = state[4 * s], x2[s] = state[4 * s + 1], y1[s] = state[4 * s + 2],
      y2[s] = state[4 * s + 3];
    for (std::int64_t i = 0; i < count; ++i) {
      double v = x[i];
#pragma GCC unroll 4
      for (int s = 0; s < kSections; ++s) {
        const double y =
            (q[s].b0 * v + q[s].b1 * x1[s] + q[s].b2 * x2[s]) - (q[s].a1 * y1[s] + q[s].a2 * y2[s]);
        x2[s] = x1[s];
        x1[s] = v;
        y2[s] = y1[s];
        y1[s] = y;
        v = y;
      }
      x[i] = v;
    }
    for (int s = 0; s < kSections; ++s)
      state[4 * s] = x1[s], state[4 * s + 1] = x2[s], state[4 * s + 2] = y1[s],
                state[4 * s + 3] = y2[s];
  }

  std::uint64_t key_;
  std::int64_t count_;
  PinkFilter pink_;
  double brown_ = 0.0;  // the integrator's pole, 0 for none
  double brownState_ = 0.0;
  double brownLast_ = 0.0;
  double startBrown_ = 0.0;
  double startBrownLast_ = 0.0;
  std::vector<Biquad> band_;
  bool periodic_ = false;
  double mean_ = 0.0;
  double scale_ = 1.0;
  double peak_ = 0.0;
  std::int64_t next_ = 1;
  double pinkState_[kMaxPinkSections] = {};
  double pinkLast_ = 0.0;
  std::vector<double> bandState_;
  double startPink_[kMaxPinkSections] = {};
  double startPinkLast_ = 0.0;
  std::vector<double> startBand_;
};

using NoiseKey =
    std::tuple<int, std::uint64_t, std::int32_t, std::int32_t, int, bool, std::int32_t>;

NoiseKey KeyOf(const SignalDefinition& p, int rate) {
  const NoiseSource& noise = NoiseOf(p);
  return {static_cast<int>(noise.Colour),
          noise.Seed,
          noise.BandLow,
          noise.BandHigh,
          rate,
          p.Looped,
          p.SampleCount};
}

// The noises made lately, with their filters' state: a stream's blocks ask
// one after the other. A handful is kept; the oldest goes.
std::mutex noisesLock;
std::vector<std::pair<NoiseKey, std::unique_ptr<Noise>>> noises;
std::map<std::tuple<NoiseKey, std::int32_t>, double> peaks;

Noise& NoiseFor(const SignalDefinition& p, int rate) {
  const NoiseKey key = KeyOf(p, rate);
  for (auto& [k, noise] : noises)
    if (k == key) return *noise;
  if (noises.size() >= 4) noises.erase(noises.begin());
  noises.emplace_back(key, std::make_unique<Noise>(p, rate));
  return *noises.back().second;
}

// Level in dB of a gain, for the message: 20·log10 g.
long double LevelOf(long double gain) {
  return 20.0L * x87::Ln(gain) / x87::Ln(10.0L);
}

}  // namespace

std::string NarrowBandMessage(std::int32_t low, std::int32_t high, int rate) {
  if (low <= 0 || high <= low || 2LL * high >= rate || high >= 2LL * low) return "";
  const std::int64_t top = 4LL * low < rate ? 2LL * low : rate / 2;
  return "the band " + std::to_string(low) + ":" + std::to_string(high) +
         " is narrower than its filters can make: the narrowest from " + std::to_string(low) +
         " Hz is " + std::to_string(low) + ":" + std::to_string(top);
}

std::string NoiseClipsMessage(long double level, long double highest, bool wholeDecibels) {
  char text[160];
  const int decimals = wholeDecibels ? 0 : 1;
  std::snprintf(text, sizeof text,
                "The level %.*Lf dB would clip this noise: the highest level that does not is "
                "%.*Lf dB",
                decimals, level + 0.0L, decimals, highest + 0.0L);
  return text;
}

void NarrowNoiseForTests(bool narrow) {
  narrowNoise = narrow;
}

void NoiseValues(const SignalDefinition& parameters, int sampleRate, std::int64_t first,
                 std::int64_t count, double* out) {
  const std::lock_guard<std::mutex> hold(noisesLock);
  NoiseFor(parameters, sampleRate).Values(first, count, out);
}

double NoisePeak(const SignalDefinition& parameters, int sampleRate) {
  {
    const std::lock_guard<std::mutex> hold(noisesLock);
    const auto found = peaks.find({KeyOf(parameters, sampleRate), parameters.SampleCount});
    if (found != peaks.end()) return found->second;
  }
  double peak = 0.0;
  std::vector<double> values(8192);
  for (std::int64_t m = 1; m <= parameters.SampleCount; m += 8192) {
    const std::int64_t count = std::min<std::int64_t>(8192, parameters.SampleCount - m + 1);
    NoiseValues(parameters, sampleRate, m, count, values.data());
    for (std::int64_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(values[i]));
  }
  const std::lock_guard<std::mutex> hold(noisesLock);
  peaks[{KeyOf(parameters, sampleRate), parameters.SampleCount}] = peak;
  return peak;
}

void CheckNoiseLevel(const SignalDefinition& parameters, const SignalFormat& format) {
  const NoiseSource* source = std::get_if<NoiseSource>(&parameters.Source);
  if (source == nullptr || parameters.SampleCount <= 0) return;
  const std::string narrow =
      NarrowBandMessage(source->BandLow, source->BandHigh, format.sampleRate);
  if (!narrow.empty()) throw Error(narrow);
  const long double gain = parameters.Gain;
  long double peak = 0.0L;
  {
    const std::lock_guard<std::mutex> hold(noisesLock);
    const Noise& noise = NoiseFor(parameters, format.sampleRate);
    if (gain * noise.Bound() <= 1.0L) return;
    if (noise.PeakKnown()) peak = noise.Bound();
  }
  // A sample clips when its value times the gain passes full scale.
  if (peak == 0.0L) peak = NoisePeak(parameters, format.sampleRate);
  if (gain * peak <= 1.0L) return;
  // The highest level in the caller's steps whose gain keeps every sample.
  const long double steps = parameters.LevelsInWholeDecibels ? 1.0L : 10.0L;
  long double highest = std::floor(-LevelOf(peak) * steps) / steps;
  while (GainOf(highest) * peak > 1.0L) highest -= 1.0L / steps;
  throw Error(NoiseClipsMessage(LevelOf(gain), highest, parameters.LevelsInWholeDecibels));
}

}  // namespace sonavel
