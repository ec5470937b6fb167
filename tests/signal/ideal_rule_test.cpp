// The 24-bit, 32-bit and float samples of a battery of tones and sweeps,
// every one checked against an independent computation of the ideal rule
// (ideal_sample.h) in 320-bit arithmetic: the phase from its definition in
// exact rationals, the waveform's shape as the definition writes it (the
// triangle by its arcsine), the fade's weight, the exact peak, then one
// rounding, half to even. The reference bytes are pinned by their digests.

#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "signal/error.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "signal/held_real.h"
#include "signal/runtime_math.h"
#include "signal/signal_definition.h"
#include "signal/sweep_law.h"
#include "tests/support/digest.h"

namespace sonavel {
namespace {

constexpr mpfr_prec_t kBits = 320;

// A 320-bit real that frees itself.
class Real {
 public:
  Real() { mpfr_init2(x_, kBits); }
  ~Real() { mpfr_clear(x_); }
  Real(const Real&) = delete;
  Real& operator=(const Real&) = delete;
  mpfr_ptr operator*() { return x_; }

 private:
  mpfr_t x_;
};

// An exact rational that frees itself.
class Rational {
 public:
  Rational() { mpq_init(q_); }
  ~Rational() { mpq_clear(q_); }
  Rational(const Rational&) = delete;
  Rational& operator=(const Rational&) = delete;
  mpq_ptr operator*() { return q_; }

 private:
  mpq_t q_;
};

void SetInteger(mpq_ptr q, long long n) {
  mpz_set_si(mpq_numref(q), n);
  mpz_set_ui(mpq_denref(q), 1);
}

struct Tone {
  const char* name;
  SignalDefinition signal;
  SignalFormat format;
  std::int64_t first = 1;  // the stretch checked
  std::int64_t count = 0;  // 0: to the end
};

// The phase of sample m in turns, modulo 1, into `phase` (in [0, 1)); true
// when it is exactly 0 or 1/2 (the sine's zeros), which only a rational phase
// can be.
bool PhaseTurns(const Tone& tone, std::int64_t m, mpfr_ptr phase) {
  const ToneSource& p = *ToneOf(tone.signal);
  const std::int32_t n = tone.signal.SampleCount;
  const long rate = tone.format.sampleRate;
  if (!IsLogarithmic(p.Law) || p.StartFrequency == p.FinalFrequency) {
    // (f0·m + h·df·m²/N)/rate, h = 1/2 for the sine and 1 for the others.
    const auto df = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.FinalFrequency) -
                                              static_cast<std::uint32_t>(p.StartFrequency));
    Rational turns, term, h;
    SetInteger(*turns, p.StartFrequency);
    mpq_t mq;
    mpq_init(mq);
    SetInteger(mq, m);
    mpq_mul(*turns, *turns, mq);
    SetInteger(*term, IsLogarithmic(p.Law) ? 0 : df);
    mpq_mul(*term, *term, mq);
    mpq_mul(*term, *term, mq);
    mpq_set_si(*h, p.Waveform == Waveform::kSine ? 1 : 2, 2U * n);
    mpq_canonicalize(*h);
    mpq_mul(*term, *term, *h);
    mpq_add(*turns, *turns, *term);
    mpq_set_si(mq, 1, rate);
    mpq_mul(*turns, *turns, mq);
    mpq_clear(mq);
    // Modulo 1.
    mpz_t whole;
    mpz_init(whole);
    mpz_fdiv_q(whole, mpq_numref(*turns), mpq_denref(*turns));
    mpz_submul(mpq_numref(*turns), whole, mpq_denref(*turns));
    mpz_clear(whole);
    mpfr_set_q(phase, *turns, MPFR_RNDN);
    return mpz_sgn(mpq_numref(*turns)) == 0 || mpz_cmp_ui(mpq_denref(*turns), 2) == 0;
  }
  Real scale, growth, r;
  if (p.Law == SweepLaw::kLogarithmic) {
    // (f0·N/(rate·ln(f1/f0)))·(e^(m·ln(f1/f0)/N) - 1)
    mpfr_set_si(*r, p.FinalFrequency, MPFR_RNDN);
    mpfr_div_si(*r, *r, p.StartFrequency, MPFR_RNDN);
    mpfr_log(*r, *r, MPFR_RNDN);
    mpfr_set_si(*scale, p.StartFrequency, MPFR_RNDN);
    mpfr_mul_si(*scale, *scale, n, MPFR_RNDN);
    mpfr_div_si(*scale, *scale, rate, MPFR_RNDN);
    mpfr_div(*scale, *scale, *r, MPFR_RNDN);
    mpfr_div_si(*growth, *r, n, MPFR_RNDN);
  } else {
    // K·(e^(m·f0/(K·rate)) - 1), K the law's whole number of cycles.
    const long long k = SynchronisedCycles(
        p.StartFrequency, x87::Ln(static_cast<long double>(p.FinalFrequency) / p.StartFrequency), n,
        x87::Reciprocal(static_cast<std::uint32_t>(rate)));
    mpfr_set_si(*scale, static_cast<long>(k), MPFR_RNDN);
    mpfr_set_si(*growth, p.StartFrequency, MPFR_RNDN);
    mpfr_div_si(*growth, *growth, static_cast<long>(k) * rate, MPFR_RNDN);
  }
  mpfr_mul_si(*r, *growth, static_cast<long>(m), MPFR_RNDN);
  mpfr_expm1(*r, *r, MPFR_RNDN);
  mpfr_mul(phase, *r, *scale, MPFR_RNDN);
  mpfr_floor(*r, phase);
  mpfr_sub(phase, phase, *r, MPFR_RNDN);
  return false;
}

// The ideal value of sample m before its rounding.
void IdealValue(const Tone& tone, std::int64_t m, mpfr_ptr value) {
  const ToneSource& p = *ToneOf(tone.signal);
  Real phase, pi, s;
  const bool zero = PhaseTurns(tone, m, *phase);
  mpfr_const_pi(*pi, MPFR_RNDN);
  mpfr_mul(*s, *phase, *pi, MPFR_RNDN);
  mpfr_mul_2ui(*s, *s, 1, MPFR_RNDN);
  mpfr_sin(*s, *s, MPFR_RNDN);
  switch (p.Waveform) {
    case Waveform::kSine:
      mpfr_set(value, *s, MPFR_RNDN);
      if (zero) mpfr_set_zero(value, 1);
      break;
    case Waveform::kSquare:
      mpfr_set_si(value, zero || mpfr_sgn(*s) >= 0 ? 1 : -1, MPFR_RNDN);
      break;
    default:  // the triangle: (2/π)·arcsin(sin 2πp)
      mpfr_asin(value, *s, MPFR_RNDN);
      mpfr_div(value, value, *pi, MPFR_RNDN);
      mpfr_mul_2ui(value, value, 1, MPFR_RNDN);
      if (zero) mpfr_set_zero(value, 1);
  }
  // The peak: the held gain times full scale, exactly.
  Real peak;
  mpfr_set_ld(*peak, tone.signal.Gain, MPFR_RNDN);
  mpfr_mul_d(*peak, *peak, static_cast<double>(FullScaleOf(tone.format.encoding)), MPFR_RNDN);
  mpfr_mul(value, value, *peak, MPFR_RNDN);
  // The fade: sin²((π/2)·j/F).
  const std::int64_t f = tone.signal.Envelope.FadeFrames;
  const std::int64_t j = m <= f ? m - 1 : tone.signal.SampleCount - m;
  if (j < f) {
    Real w;
    mpfr_mul_si(*w, *pi, j, MPFR_RNDN);
    mpfr_div_si(*w, *w, 2 * f, MPFR_RNDN);
    mpfr_sin(*w, *w, MPFR_RNDN);
    mpfr_sqr(*w, *w, MPFR_RNDN);
    mpfr_mul(value, value, *w, MPFR_RNDN);
  }
}

// Within 2^-200 of a rounding boundary is on it: the 320-bit value of an
// exact tie (sin 2πp = 1/2, a weight of 1/2) misses it by far less, and the
// nearest other value of these tones lies far beyond.
constexpr int kTieBits = 200;

std::int64_t RoundToEven(mpfr_ptr value, int* ties) {
  Real below, gap;
  mpfr_floor(*below, value);
  mpfr_sub(*gap, value, *below, MPFR_RNDN);
  mpfr_sub_d(*gap, *gap, 0.5, MPFR_RNDN);
  const long low = mpfr_get_si(*below, MPFR_RNDN);
  if (mpfr_zero_p(*gap) || mpfr_get_exp(*gap) < -kTieBits) {
    ++*ties;
    return low % 2 == 0 ? low : low + 1;
  }
  return mpfr_sgn(*gap) > 0 ? low + 1 : low;
}

float RoundToFloat(mpfr_ptr value, int* ties) {
  if (mpfr_zero_p(value)) return 0.0F;  // zero has no sign: +0
  const float down = mpfr_get_flt(value, MPFR_RNDD);
  const float up = mpfr_get_flt(value, MPFR_RNDU);
  if (down == up) return down;
  Real middle;
  mpfr_set_flt(*middle, down, MPFR_RNDN);
  mpfr_add_d(*middle, *middle, up, MPFR_RNDN);
  mpfr_div_2ui(*middle, *middle, 1, MPFR_RNDN);
  mpfr_sub(*middle, value, *middle, MPFR_RNDN);
  if (mpfr_zero_p(*middle) || mpfr_get_exp(*middle) - mpfr_get_exp(value) < -kTieBits) {
    ++*ties;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &down, 4);
    return bits % 2 == 0 ? down : up;
  }
  return mpfr_sgn(*middle) > 0 ? up : down;
}

// The reference bytes of the stretch, and the ties met in it.
std::vector<std::uint8_t> ReferenceBytes(const Tone& tone, std::int64_t first, std::int64_t last,
                                         int* ties) {
  std::vector<std::uint8_t> bytes;
  const int width = BytesPerSample(tone.format.encoding);
  Real value;
  for (std::int64_t m = first; m <= last; ++m) {
    IdealValue(tone, m, *value);
    std::uint8_t sample[4];
    if (tone.format.encoding == SampleEncoding::kFloat32) {
      const float f = RoundToFloat(*value, ties);
      std::memcpy(sample, &f, 4);
    } else {
      const auto n = static_cast<std::uint32_t>(RoundToEven(*value, ties));
      for (int i = 0; i < 4; ++i) sample[i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    bytes.insert(bytes.end(), sample, sample + width);
  }
  return bytes;
}

// The first sample (1-based) at which two byte strings of samples differ.
std::int64_t FirstDifference(const std::vector<std::uint8_t>& a, const SignalBuffer& b, int width,
                             std::int64_t first) {
  for (std::size_t i = 0; i < a.size(); i += width)
    if (i + width > b.Size() || std::memcmp(&a[i], b.Data() + i, width) != 0)
      return first + static_cast<std::int64_t>(i / width);
  return 0;
}

SignalDefinition Of(std::int32_t f0, std::int32_t f1, std::int32_t n, Waveform w, long double level,
                    SweepLaw law = SweepLaw::kLinear, std::int64_t fade = 0) {
  SignalDefinition p{SourceOf(w, f0, f1, law), n, GainOf(level)};
  p.Envelope.FadeFrames = fade;
  return p;
}

constexpr SignalFormat k24At48{48000, 1, SampleEncoding::kInteger24};
constexpr SignalFormat k24At44{44100, 1, SampleEncoding::kInteger24};
constexpr SignalFormat k32At96{96000, 1, SampleEncoding::kInteger32};
constexpr SignalFormat k32At44{44100, 1, SampleEncoding::kInteger32};
constexpr SignalFormat kFloatAt44{44100, 1, SampleEncoding::kFloat32};
constexpr SignalFormat kFloatAt96{96000, 1, SampleEncoding::kFloat32};
constexpr SignalFormat k24At192{192000, 1, SampleEncoding::kInteger24};
constexpr SignalFormat k32At48{48000, 1, SampleEncoding::kInteger32};
constexpr Waveform kSine = Waveform::kSine;
constexpr Waveform kSquare = Waveform::kSquare;
constexpr Waveform kTriangle = Waveform::kTriangular;
constexpr SweepLaw kLog = SweepLaw::kLogarithmic;
constexpr SweepLaw kSync = SweepLaw::kLogarithmicSync;
constexpr std::int32_t k600s = 600 * 96000;

struct Case {
  Tone tone;
  int ties;  // exact ties in the stretch
  const char* sha256;
};

const Case kBattery[] = {
    // sin 2πp = ±1/2 at 4 of every 48 samples, each a tie at 0 dB.
    {{"sine 1000 Hz 48 kHz 24-bit, the ties", Of(1000, 1000, 96000, kSine, 0), k24At48},
     8000,
     "5982cc36914e520d1bc0d75a7dabd2482fc1e7b09ee9465c5159a7199d1830b2"},
    {{"sine 997 Hz 24-bit", Of(997, 997, 48000, kSine, 0), k24At48},
     4,
     "61578b803dd19696e4eb40a3357c9b54a36a6035f78b9d860019e2ded92e32b7"},
    {{"sine 1000 Hz 48 kHz float -6 dB",
      Of(1000, 1000, 48000, kSine, -6),
      {48000, 1, SampleEncoding::kFloat32}},
     0,
     "df61303c56d450dcf3bef010aefb24387175d8514f5762711ad358c3d3ff16ea"},
    {{"sine sweep 10-22050 Hz 32-bit", Of(10, 22050, 3 * 44100, kSine, 0), k32At44},
     4,
     "60f58d905101c3dcfb09239620e62d50387a1d53b9a7a9c450f1263843020f06"},
    {{"sine sweep 22050-10 Hz float -3.5 dB", Of(22050, 10, 2 * 44100, kSine, -3.5L), kFloatAt44},
     0,
     "becc07cda4bd77295bb99be056bd37e95c91591c782d0e9ea091d872df7fd377"},
    {{"square 1000 Hz 96 kHz 32-bit", Of(1000, 1000, 24000, kSquare, 0), k32At96},
     0,
     "674f57a3b0a66c9c63d440ddb48a5d8a0ede089d6740f861046078561f914385"},
    {{"square sweep 100-10000 Hz 24-bit -3 dB", Of(100, 10000, 2 * 44100, kSquare, -3), k24At44},
     0,
     "88f11aa3725b3763c642c66ec492393a469c1d32aa3d4031abbab795f87aa353"},
    {{"triangle 1000 Hz float -3 dB", Of(1000, 1000, 44100, kTriangle, -3), kFloatAt44},
     0,
     "a805b876e990e4f138475b9d734071f6a7e4f339d5dea1a4d00bac651e485d9c"},
    {{"triangle 441 Hz float -3 dB", Of(441, 441, 44100, kTriangle, -3), kFloatAt44},
     0,
     "b9a0dfc5eea1b63f934765b8b418096d3204b96153125bd08cd1b6cc5f39fc97"},
    {{"triangle sweep 10000-100 Hz 32-bit", Of(10000, 100, 2 * 44100, kTriangle, 0), k32At44},
     40,
     "16088c19726dcb1b74c59dbf36cbb85b3d44f7a5cc13b4474a0c66066cf61fe2"},
    {{"log sine 20-20000 Hz 32-bit", Of(20, 20000, 2 * 96000, kSine, 0, kLog), k32At96},
     0,
     "24e255e331e431327e9b38b2a575aa060098717116cfd54ebb0f06f4868d2049"},
    {{"log triangle 20000-50 Hz 24-bit", Of(20000, 50, 288000, kTriangle, 0, kLog), k24At192},
     0,
     "d975ff01cf16ef5c10e75b614ddb9593d25382ecd01b7171b1eced03ab90afa5"},
    {{"sync square 100-8000 Hz float", Of(100, 8000, 96000, kSquare, -1, kSync), kFloatAt96},
     0,
     "f576b32d99d205330f5b1f4f34b1ba2007ddb72076330499602d70acfaac8823"},
    {{"sync sine 20-20000 Hz 24-bit", Of(20, 20000, 96000, kSine, -10, kSync), k24At48},
     0,
     "6946cc63f24cc4df19280d5be7b3d44d3a85b2e3272835229d3f99364b016255"},
    // A fade of 48 samples: weights 1/4, 1/2 and 3/4 at j = 16, 24, 32.
    {{"sine 1000 Hz faded 24-bit", Of(1000, 1000, 4800, kSine, 0, SweepLaw::kLinear, 48), k24At48},
     392,
     "804f3a0e8c9465ce806e33031f7666fb639e47b2ba3d7c6dfb1f1207674de376"},
    // A weight of 1/2 on an odd peak: ±peak/2 is a tie, at j = 24 at each end.
    {{"square 1000 Hz faded 24-bit", Of(1000, 1000, 4800, kSquare, 0, SweepLaw::kLinear, 48),
      k24At48},
     2,
     "38bef9464425e64ce61c86e534760bbad039b6be9462cdaf3f2ba6e4e302b1f0"},
    {{"square 1000 Hz faded 32-bit", Of(1000, 1000, 4800, kSquare, 0, SweepLaw::kLinear, 48),
      k32At48},
     2,
     "d0d9880dee5ca1b89a3d33e87ee8122a52b9ff7f9ce12ded2befc6f75df0ed3b"},
    {{"triangle 1000 Hz faded 32-bit", Of(1000, 1000, 4800, kTriangle, -6, SweepLaw::kLinear, 48),
      k32At48},
     0,
     "3a103a1bb64653cc6a704ffa9243a3b0cbe84ef1929751e054153d3fcd5c6956"},
    {{"log sine faded float",
      Of(50, 5000, 9600, kSine, -3, kLog, 960),
      {48000, 1, SampleEncoding::kFloat32}},
     0,
     "06df440ce03142941fc25a97a972744b07c0bd094de331243b6012dfa047890e"},
    // 600 s at 96 kHz: the last 4096 samples, where the phase is largest.
    {{"linear sine 600 s 20-20000 Hz 32-bit", Of(20, 20000, k600s, kSine, 0), k32At96, k600s - 4095,
      4096},
     0,
     "4eac3b40e50af02227d9cf7e7aacae1b2b6211b3b2e68f795e7abaf174517232"},
    {{"linear triangle 600 s 32-bit", Of(20, 20000, k600s, kTriangle, 0), k32At96, k600s - 4095,
      4096},
     0,
     "726acb8542b8d35a0dea2b70e9793f80e80f22d7b999d3848e1dcb56a6d45d52"},
    {{"log sine 600 s 20-20000 Hz 32-bit", Of(20, 20000, k600s, kSine, 0, kLog), k32At96,
      k600s - 4095, 4096},
     0,
     "64247b79a1adb78cbe36f108c0f86b2423e9eaddee590a22670917ab08c4f2ca"},
    {{"log sine 600 s float", Of(20, 20000, k600s, kSine, -1, kLog), kFloatAt96, k600s - 4095,
      4096},
     0,
     "49deeb7b70c56fd579ab058b066680ae04e80c8d5b27c7e067aeb25033dd10ea"},
};

class IdealRule : public ::testing::TestWithParam<Case> {};

TEST_P(IdealRule, EverySampleIsTheExactValueRoundedOnceToEven) {
  const Case& c = GetParam();
  const Tone& tone = c.tone;
  const std::int64_t first = tone.first;
  const std::int64_t last = tone.count > 0 ? first + tone.count - 1 : tone.signal.SampleCount;
  int ties = 0;
  const std::vector<std::uint8_t> reference = ReferenceBytes(tone, first, last, &ties);
  EXPECT_EQ(ties, c.ties);
  EXPECT_EQ(test::Sha256Hex(reference), c.sha256);
  const int width = BytesPerSample(tone.format.encoding);
  for (SynthesisPath path : {SynthesisPath::kFastest, SynthesisPath::kExact}) {
    SCOPED_TRACE(path == SynthesisPath::kFastest ? "fastest path" : "exact path");
    SignalBuffer buffer(tone.format);
    GenerateSamples(tone.signal, first, last - first + 1, buffer, {path});
    ASSERT_EQ(buffer.Size(), reference.size());
    EXPECT_EQ(FirstDifference(reference, buffer, width, first), 0) << "the first wrong sample";
  }
}

std::string NameOf(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.tone.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Battery, IdealRule, ::testing::ValuesIn(kBattery), NameOf);

// The vector evaluation against the exact binary128 one, on random tones in
// every ideal encoding, rate, waveform and law, faded or not, now and then
// at a gain past full scale (which a 32-bit sample cannot hold): the same
// bytes, the same error after the same samples, and few samples left to the
// exact evaluation.
TEST(IdealRule, TheVectorEvaluationIsTheExactOneForRandomTones) {
  if (!FastPathAvailable()) GTEST_FAIL() << "no AVX2/FMA: no vector evaluation to check";
  std::mt19937 random(20270103);
  auto pick = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  const int rates[] = {44100, 48000, 88200, 96000, 176400, 192000};
  const SampleEncoding encodings[] = {SampleEncoding::kInteger24, SampleEncoding::kInteger32,
                                      SampleEncoding::kFloat32};
  std::atomic<std::int64_t> exactSamples{0};
  std::int64_t total = 0;
  for (int i = 0; i < 200; ++i) {
    const int rate = rates[pick(0, 5)];
    const SignalFormat format{rate, 1, encodings[pick(0, 2)]};
    const auto law = static_cast<SweepLaw>(pick(0, 2));
    auto frequency = [&] {
      if (IsLogarithmic(law) || pick(0, 3)) return static_cast<std::int32_t>(pick(1, rate / 2));
      return static_cast<std::int32_t>(pick(INT_MIN, INT_MAX));
    };
    const std::int32_t f0 = frequency();
    const std::int32_t f1 = pick(0, 4) ? frequency() : f0;
    const auto count = static_cast<std::int32_t>(pick(0, 4) ? pick(1, 20000) : pick(1, 200000));
    // Tenths of a decibel, and now and then past full scale.
    const long double level = pick(0, 9) ? pick(-1000, 0) / 10.0L : pick(1, 120) / 10.0L;
    SignalDefinition p{SourceOf(WaveformAt(static_cast<int>(pick(0, 2))), f0, f1, law), count,
                       HoldReal(Power(10.0L, HoldReal(level) * 0.05L))};
    const Waveform waveform = WaveformOf(p);
    if (pick(0, 2) == 0) p.Envelope.FadeFrames = pick(0, count / 2);
    if (IsLogarithmic(law) && f0 != f1 && waveform == Waveform::kSine && 2 * f0 == rate) continue;
    SCOPED_TRACE("tone " + std::to_string(i) + ": " + std::to_string(f0) + " -> " +
                 std::to_string(f1) + " Hz, " + std::to_string(count) + " samples, waveform " +
                 std::to_string(IndexOf(waveform)) + ", law " +
                 std::to_string(static_cast<int>(law)) + ", level " +
                 std::to_string(static_cast<double>(level)) + ", fade " +
                 std::to_string(p.Envelope.FadeFrames) + ", " + DescribeFormat(format));
    SignalBuffer fast(format), exact(format);
    std::string fastError, exactError;
    try {
      GenerateSignal(p, fast, {SynthesisPath::kFastest, nullptr, &exactSamples});
    } catch (const Error& e) {
      fastError = e.what();
    }
    try {
      GenerateSignal(p, exact, {SynthesisPath::kExact});
    } catch (const Error& e) {
      exactError = e.what();
    }
    EXPECT_EQ(fastError, exactError);
    ASSERT_EQ(fast.Size(), exact.Size());
    EXPECT_EQ(FirstDifference({exact.Data(), exact.Data() + exact.Size()}, fast,
                              BytesPerSample(format.encoding), 1),
              0);
    total += count;
  }
  EXPECT_LT(exactSamples.load(), total / 100) << "the exact evaluation did much of the work";
}

// Sample m is the same bytes whatever stretch it is asked in: stretches cut at
// random, across the vector lanes and the threads' blocks, make the whole
// signal.
TEST(IdealRule, StretchesCutAtRandomAreTheWholeSignal) {
  std::mt19937 random(20270104);
  for (const Case& c : kBattery) {
    const Tone& tone = c.tone;
    if (tone.count > 0) continue;  // the long ones
    SCOPED_TRACE(tone.name);
    SignalBuffer whole(tone.format);
    GenerateSignal(tone.signal, whole);
    SignalBuffer pieces(tone.format);
    for (std::int64_t first = 1; first <= tone.signal.SampleCount;) {
      const std::int64_t count =
          std::uniform_int_distribution<std::int64_t>(1, random() % 4 ? 40 : 20000)(random);
      GenerateSamples(tone.signal, first, count, pieces);
      first += count;
    }
    ASSERT_EQ(pieces.Size(), whole.Size());
    EXPECT_EQ(std::memcmp(pieces.Data(), whole.Data(), whole.Size()), 0);
  }
}

// An exponential sweep from 0 Hz has no logarithm: in every encoding the
// synthesis refuses it with the same error and appends no frame.
TEST(IdealRule, AnExponentialSweepFromZeroHertzIsRefusedWithNoFrame) {
  for (const SampleEncoding encoding : {SampleEncoding::kInteger16, SampleEncoding::kInteger24,
                                        SampleEncoding::kInteger32, SampleEncoding::kFloat32}) {
    SCOPED_TRACE(DescribeFormat(SignalFormat{48000, 1, encoding}));
    SignalBuffer buffer(SignalFormat{48000, 1, encoding});
    try {
      GenerateSignal(Of(0, 1000, 4800, kSine, 0, kLog), buffer);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), kInvalidFloatingPointOperation);
    }
    EXPECT_EQ(buffer.Size(), 0U);
  }
}

}  // namespace
}  // namespace sonavel
