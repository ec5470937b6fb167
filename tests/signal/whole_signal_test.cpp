// Every sample of a table of signals, pinned by the SHA-256 digest of the
// whole buffer. The held steps, the rounding and the order of operations each
// decide single samples, which no look at a few samples or at the frequency
// would see.
//
// The digests were recorded from the implementation once its samples had been
// checked against the worked examples in generate_signal_test.cpp. A change
// that alters any sample fails here and prints the new digest; put it in the
// table only when the change of the signal is intended.

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "signal/exact_sample.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "signal/held_real.h"
#include "signal/runtime_math.h"
#include "signal/waveform.h"
#include "tests/support/digest.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sonavel {
namespace {

constexpr Waveform kSine = Waveform::kSine;
constexpr Waveform kSquare = Waveform::kSquare;
constexpr Waveform kTriangular = Waveform::kTriangular;

struct PinnedSignal {
  const char* name;
  std::int32_t f0, f1, samples;
  Waveform waveform;
  long double level;  // decibels
  const char* sha256;
};

constexpr std::int32_t kSecond = kDefaultSignalFormat.sampleRate;

const PinnedSignal kPinned[] = {
    // Constant tones.
    {"sine 1000 Hz 0 dB", 1000, 1000, kSecond, kSine, 0,
     "dd012c23c9747e1f8404e96a5db6a5f0718e5482d9ad2c7303b9f613e1cd09e6"},
    {"sine 440 Hz -37 dB", 440, 440, kSecond, kSine, -37,
     "b16588a58060375b2a831774e23d94401303db103efb6d0c3e9222b4b7dbca1e"},
    {"sine -100 dB is silence", 1000, 1000, kSecond, kSine, -100,
     "5b1870cf6b89ae9a9e699ccc42b21a6ebe1ace5234132811234dadaa066a03a6"},
    {"square 1000 Hz 0 dB", 1000, 1000, kSecond, kSquare, 0,
     "94c0f16995e95fd3a8adcc9a3146285694c388a8ffc1707a819260534b3bfb81"},
    {"square 1000 Hz -6 dB", 1000, 1000, kSecond, kSquare, -6,
     "f4a3ad964bc610e63d40457c9fda67eb23300347fdf54a92e06f54c76485761b"},
    {"square 22049 Hz -6 dB", 22049, 22049, kSecond, kSquare, -6,
     "bdbf3ef63cc9d61a88d219a722518ae2572b7454187162c49ede6730579dbd26"},
    {"triangle 1000 Hz -20 dB", 1000, 1000, kSecond, kTriangular, -20,
     "2f8d7ff0ad351f77e4baa8133908e5b8b224b10b3c75ff2098bf09c723604167"},
    {"triangle 11025 Hz 0 dB", 11025, 11025, kSecond, kTriangular, 0,
     "f6cf2cd636a0ac8c11d5f48b722fa37c8e8669d98421b4d6eaddac3b12dcc3ac"},
    {"triangle 441 Hz 0 dB", 441, 441, kSecond, kTriangular, 0,
     "51033654eb894f85ab207e33c8b362fb864a2f62b97bd45286fee3b523978f5d"},
    {"triangle 1001 Hz 0 dB", 1001, 1001, kSecond, kTriangular, 0,
     "15c2dc1974f415402d5992608969f7f1c4c543aa7dca2824f9ba780795fae00e"},
    // Sweeps up and down.
    {"sine sweep 100-10000 Hz 3 s", 100, 10000, 3 * kSecond, kSine, 0,
     "57c83e683a7d4d93f51d38b19065f99bcb6d8770ad57398b56ce144acca052f2"},
    {"square sweep 100-10000 Hz 3 s", 100, 10000, 3 * kSecond, kSquare, 0,
     "7c3edf53aca2a09458a47f4419f72bc0c57897affdd60727f9989fa44b04a457"},
    {"triangle sweep 100-10000 Hz 3 s", 100, 10000, 3 * kSecond, kTriangular, 0,
     "df77189ae9b89918c031223ff6b48b9f6c5ecb8d48a324a06c800bd40e650ddb"},
    {"sine sweep 10000-100 Hz 3 s", 10000, 100, 3 * kSecond, kSine, 0,
     "7bb3a1ba6e0b4505bda1012760a4a9e00a74b4112b33357bcac834589313ec76"},
    {"square sweep 10000-100 Hz 3 s", 10000, 100, 3 * kSecond, kSquare, 0,
     "faf2d881d905672d35fd0218efdc7d5e581bf5b32ddb288179ff8c17da586a9f"},
    {"triangle sweep 10000-100 Hz 3 s", 10000, 100, 3 * kSecond, kTriangular, 0,
     "8e4d51ed5f2a7fd4bc01f932a3f9520438a885ef4eeffb8fb30312bb7c1cfbe0"},
    {"sine sweep 10-22050 Hz 5 s -3.5 dB", 10, 22050, 5 * kSecond, kSine, -3.5L,
     "1d845e3228e177c5fe6fbc65aaf1cdcd316140522883fdb5448ec6c5bf795bd4"},
    {"triangle sweep 22050-10 Hz 5 s -3.5 dB", 22050, 10, 5 * kSecond, kTriangular, -3.5L,
     "6bfd87de016ee4489e23d5c7961ac8d6ebd927178a5ddf0d5252155fffcd57f1"},
    // The span f1 - f0 wraps in 32 bits; gains above full scale wrap in 16.
    {"sine span wraps", 2000000000, -2000000000, kSecond / 10, kSine, 0,
     "e97735e622c6c7610dd2a02155acb89dc6bc29a1bd0e1b794f8c9777aca48ae6"},
    {"triangle span wraps", INT_MIN, INT_MAX, kSecond / 10, kTriangular, 0,
     "256d6847a3b8f3b209ffae548673d041f10458632e9899fcd7a8f3e58f22efb5"},
    {"sine +6 dB wraps to 16 bits", 1000, 1000, kSecond, kSine, 6,
     "6f3e9c32eddff52dad65af8bfcc2d804fd116ad8f7ecc45f6206b16284323ae7"},
    // Near the top of the 32-bit range every unit of a held value shows.
    {"triangle 1000 Hz +96 dB", 1000, 1000, kSecond, kTriangular, 96,
     "b1d66021b0ac31ce3270f5c65de1fb644e10038e6acaad216fee0f54e415e07c"},
    {"sine 1000 Hz +96.3 dB", 1000, 1000, kSecond, kSine, 96.3L,
     "65320999f511295cb1f5ea9de450c784824199b0bd4888c27b3cd0f2f670622c"},
    // The level whose gain is exactly 1.5: the peaks, ±49150.5, are ties.
    {"triangle 11025 Hz gain 1.5 ties go to even", 11025, 11025, kSecond, kTriangular,
     0xE.1659571C7p-2L, "048a75e88aaf68bd7b9febf547e839adc34d0d4f4a0224579b85f74b932dfc10"},
};

// The gain of a level: GainOf's, and above 0 dB, which GainOf makes full
// scale, the same held power of ten, so that the samples of gains above 1
// stay pinned as well.
long double GainAt(long double level) {
  if (level <= 0) return GainOf(level);
  return HoldReal(Power(10.0L, HoldReal(level) * 0.05L));
}

class WholeSignal : public ::testing::TestWithParam<PinnedSignal> {};

TEST_P(WholeSignal, IsTheRecordedOneSampleForSample) {
  const PinnedSignal& pinned = GetParam();
  const SignalDefinition tone{SourceOf(pinned.waveform, pinned.f0, pinned.f1), pinned.samples,
                              GainAt(pinned.level)};
  for (SynthesisPath path : {SynthesisPath::kFastest, SynthesisPath::kExact}) {
    SCOPED_TRACE(path == SynthesisPath::kFastest ? "fastest path" : "exact path");
    SignalBuffer buffer;
    GenerateSignal(tone, buffer, {path, nullptr, nullptr});
    ASSERT_EQ(buffer.Size(), 2 * static_cast<std::size_t>(pinned.samples));
    EXPECT_EQ(test::Sha256Hex({buffer.Data(), buffer.Size()}), pinned.sha256);
  }
}

// The case's name with every character but letters and digits as '_'.
std::string NameOf(const ::testing::TestParamInfo<PinnedSignal>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, WholeSignal, ::testing::ValuesIn(kPinned), NameOf);

// What a worker thread does: enter the synthesis as every synthesising
// thread does, then make every pinned signal.
struct PinnedWork {
  x87::FloatingPointControl atStart{};
  std::vector<std::string> digests;

  void Run() {
    atStart = x87::CurrentFloatingPointControl();
    x87::EnterSynthesisThread();
    for (const PinnedSignal& pinned : kPinned) {
      const SignalDefinition tone{SourceOf(pinned.waveform, pinned.f0, pinned.f1), pinned.samples,
                                  GainAt(pinned.level)};
      SignalBuffer buffer;
      GenerateSignal(tone, buffer);
      digests.push_back(test::Sha256Hex({buffer.Data(), buffer.Size()}));
    }
  }

  void Check() const {
    ASSERT_EQ(digests.size(), std::size(kPinned));
    for (std::size_t i = 0; i < digests.size(); ++i)
      EXPECT_EQ(digests[i], kPinned[i].sha256) << kPinned[i].name;
  }
};

// A worker thread makes the same signals, whatever control the system starts
// a thread with.
TEST(WholeSignal, AWorkerThreadMakesTheSameSignals) {
  PinnedWork work;
  std::thread worker([&] { work.Run(); });
  worker.join();
  RecordProperty("control word at the thread's start", work.atStart.x87);
  work.Check();
}

#ifdef _WIN32
// A thread Windows makes itself starts with 53-bit precision; entering the
// synthesis sets the 64 bits the signals are defined with.
TEST(WholeSignal, AThreadWindowsMadeMakesTheSameSignals) {
  PinnedWork work;
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* context) -> DWORD {
        static_cast<PinnedWork*>(context)->Run();
        return 0;
      },
      &work, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  RecordProperty("control word at the thread's start", work.atStart.x87);
  work.Check();
}
#endif

// Another FPU control word on the calling thread for as long as it lives.
class ControlWordScope {
 public:
  explicit ControlWordScope(unsigned short word) : saved_(x87::ControlWord()) {
    x87::LoadControlWord(word);
  }
  ~ControlWordScope() { x87::LoadControlWord(saved_); }
  ControlWordScope(const ControlWordScope&) = delete;
  ControlWordScope& operator=(const ControlWordScope&) = delete;

 private:
  unsigned short saved_;
};

std::vector<std::uint8_t> BytesOf(const SignalBuffer& buffer) {
  return {buffer.Data(), buffer.Data() + buffer.Size()};
}

// The signal computed one sample after the other on the calling thread.
std::vector<std::uint8_t> SampleBySample(const SignalDefinition& tone) {
  const ToneTerms terms(tone, kDefaultSignalFormat);
  std::vector<std::uint8_t> bytes;
  for (std::int32_t m = 1; m <= tone.SampleCount; ++m) {
    const std::int32_t sample = ExactSample(terms, m);
    bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
  }
  return bytes;
}

// Under any x87 control word, GenerateSignal gives what ExactSample gives one
// sample after the other on the calling thread under that word: whatever path
// it takes, every thread that shares the work rounds as the caller does.
TEST(GenerateSignal, EveryThreadComputesUnderTheCallersControlWord) {
  // Long enough that the work is shared between threads.
  const SignalDefinition sweep{SourceOf(kSine, 100, 10000), 3 * kSecond, GainOf(-3.5L)};
  SignalBuffer byDefault;
  GenerateSignal(sweep, byDefault);
  const struct {
    const char* name;
    unsigned short word;
  } words[] = {{"24-bit precision", 0x007F}, {"rounding toward zero", 0x0F7F}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.name);
    SignalBuffer buffer;
    std::vector<std::uint8_t> alone;
    {
      const ControlWordScope scope(w.word);
      GenerateSignal(sweep, buffer);
      alone = SampleBySample(sweep);
    }
    ASSERT_NE(alone, BytesOf(byDefault)) << "the word changes nothing here: no test";
    EXPECT_EQ(BytesOf(buffer), alone);
  }
  EXPECT_EQ(SampleBySample(sweep), BytesOf(byDefault));
}

}  // namespace
}  // namespace sonavel
