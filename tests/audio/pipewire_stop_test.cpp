// Stops on PipeWire at 48 kHz (the script forces the graph's rate), of a
// 48 kHz tone, so that the sink's monitor gives back every sample as sent: a
// stop is checked sample for sample against the loop and its fade. Run by
// pipewire_smoke.sh with SONAVEL_PIPEWIRE_RATE=48000.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/fade_out.h"
#include "audio/wave_output.h"
#include "signal/generate_signal.h"
#include "tests/audio/test_signals.h"
#include "tests/support/monitor_recorder.h"
#include "tests/support/samples.h"
#include "tests/support/wait.h"

namespace sonavel {
namespace {

using namespace std::chrono_literals;
using test::kPatience;
using test::MonitorRecorder;

std::string Address() {
  return "unix:" + std::string(std::getenv("XDG_RUNTIME_DIR")) + "/pulse/native";
}
constexpr const char* kSink = "sonavel_smoke";

// From the stop to the last sound on the monitor: the fade within 15 ms of the
// call, and what the recorder had not yet delivered when it came (one step of
// its own, 256 frames).
constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kSilentWithin = kRate * 15 / 1000 + 256;

bool SoundsFor(const MonitorRecorder& recorder, std::size_t from, std::size_t samples) {
  return recorder.WaitUntil(
      [&](const MonitorRecorder::Samples& got) {
        const auto first = test::FirstSound(std::span(got).subspan(from));
        return first && got.size() - from - *first > samples;
      },
      kPatience);
}

TEST(PipeWireStop, FadesFromThePlayingSampleIntoSilenceWithinTheBound) {
  MonitorRecorder recorder(Address(), kSink, kRate);
  // A 100 Hz sine at full scale: a cut would step by up to the full swing.
  const SignalFormat format{static_cast<int>(kRate), 1, SampleEncoding::kInteger16};
  SignalBuffer buffer(format);
  GenerateSignal({100, 100, static_cast<std::int32_t>(kRate), Waveform::kSine, 1.0L}, buffer);
  const std::vector<std::int16_t> tone = test::SamplesOf(buffer);
  for (int stop = 0; stop < 5; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    const std::size_t from = recorder.Count();
    PlayBuffer(-1, buffer, true);
    ASSERT_TRUE(SoundsFor(recorder, from, 13230 + 97 * static_cast<std::size_t>(stop)));
    const std::size_t atStop = recorder.Count();
    StopDevice();
    ASSERT_TRUE(recorder.WaitForCount(atStop + 22050, kPatience));

    const MonitorRecorder::Samples got = recorder.Recorded();
    const std::size_t start = from + *test::FirstSound(std::span(got).subspan(from));
    const std::size_t last = *test::LastSound(got);
    std::size_t changed = start;
    while (changed <= last && got[changed] == tone[(changed - start) % tone.size()]) ++changed;
    ASSERT_GT(changed + 4410, atStop) << "the sound changed before the stop";
    // The whole fade, as its definition makes it from the samples it replaces,
    // then silence. Its first samples may round to the tone's own.
    std::vector<std::int16_t> held(FadeFramesAt(kRate) + 100);
    const auto heardFrom = [&](std::size_t at) {
      return std::vector<std::int16_t>(got.begin() + static_cast<std::ptrdiff_t>(at),
                                       got.begin() + static_cast<std::ptrdiff_t>(at + held.size()));
    };
    const auto fadeFrom = [&](std::size_t at) {
      for (std::size_t i = 0; i < held.size(); ++i) held[i] = tone[(at - start + i) % tone.size()];
      const std::vector<std::uint8_t> bytes =
          FadedOut(std::span(reinterpret_cast<const std::uint8_t*>(held.data()), 2 * held.size()),
                   format, 0);
      return test::SamplesOf(bytes.data(), bytes.size());
    };
    std::size_t fade = changed;
    while (fade > changed - 3 && heardFrom(fade) != fadeFrom(fade)) --fade;
    EXPECT_EQ(heardFrom(fade), fadeFrom(fade))
        << "not the fade of the tone from sample " << changed - start;
    EXPECT_EQ(test::CountSound(got, fade + held.size(), got.size()), 0u);
    EXPECT_LE(last + 1 - atStop, kSilentWithin)
        << "silent " << last + 1 - atStop << " samples after the stop";
  }
}

}  // namespace
}  // namespace sonavel
