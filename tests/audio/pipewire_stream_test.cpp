// The output on PipeWire, which plays in its graph directly, at 48 kHz (the
// script forces the graph's rate): a stop of a 48 kHz tone, which the sink's
// monitor gives back as sent, checked sample for sample against the loop and
// its fade; and a chosen output removed while it plays. Run by
// pipewire_smoke.sh with SONAVEL_PIPEWIRE_RATE=48000.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/fade_out.h"
#include "audio/pulse/pulse_backend.h"
#include "audio/wave_output.h"
#include "signal/generate_signal.h"
#include "tests/audio/test_signals.h"
#include "tests/support/command.h"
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

// From the stop, counted from as far as the recording had come, to the last
// sound on the monitor: 15 ms, and two steps of the graph (256 frames each)
// by which the recorder may lag on a busy machine. (On a quiet one the graph
// hands the recorder each step as it ends, the stop's fade begins with the
// next step, and the sound ends 448 samples on; through the pulse service's
// queue it ended some 780 samples on, after another fade than this one.)
constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kSilentWithin = kRate * 15 / 1000 + 2 * 256;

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
  GenerateSignal({SourceOf(Waveform::kSine, 100, 100), static_cast<std::int32_t>(kRate), 1.0L},
                 buffer);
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

// A one-shot plays whole, sample for sample, and is done once it has sounded.
TEST(PipeWireOutput, AOneShotPlaysExactlyOnceAndIsDoneAfterIt) {
  MonitorRecorder recorder(Address(), kSink, kRate);
  const SignalFormat format{static_cast<int>(kRate), 1, SampleEncoding::kInteger16};
  const SignalBuffer noise = test::NoiseIn(format, kRate / 2, 7);
  const std::vector<std::int16_t> sent = test::SamplesOf(noise);
  const std::size_t from = recorder.Count();
  PlayBuffer(-1, noise, false);
  ASSERT_TRUE(test::PollUntil(IsDone)) << "never done";
  const std::size_t atDone = recorder.Count();
  ASSERT_TRUE(recorder.WaitForCount(atDone + kRate / 10, kPatience));
  const MonitorRecorder::Samples got = recorder.Recorded();
  const std::optional<std::size_t> at = test::Find(std::span(got).subspan(from), sent);
  ASSERT_TRUE(at) << "the buffer did not sound whole";
  const std::size_t end = from + *at + sent.size();
  EXPECT_EQ(test::CountSound(got, end, got.size()), 0u) << "sound after the buffer";
  // Done means played out: not before the last samples are in the graph's
  // last steps, which reach the recorder as they end.
  EXPECT_GE(atDone + 1024, end) << "done " << end - atDone << " samples before the end";
  EXPECT_EQ(OutputFailure(), "");
}

// Blocks queued one after the other sound as one buffer, and each is given
// back once played.
TEST(PipeWireOutput, QueuedBlocksPlayAsOneBufferAndAreGivenBack) {
  MonitorRecorder recorder(Address(), kSink, kRate);
  const SignalFormat format{static_cast<int>(kRate), 1, SampleEncoding::kInteger16};
  const std::vector<SignalBuffer> blocks = {test::NoiseIn(format, 9600, 21),
                                            test::NoiseIn(format, 4800, 22),
                                            test::NoiseIn(format, 9600, 23)};
  std::vector<std::int16_t> sent;
  for (const SignalBuffer& block : blocks) {
    const std::vector<std::int16_t> samples = test::SamplesOf(block);
    sent.insert(sent.end(), samples.begin(), samples.end());
  }
  PulseBackend backend;
  const std::unique_ptr<OutputStream> stream = backend.Open("", format);
  ASSERT_TRUE(stream->StreamsBlocks(sent.size() * 2));
  const std::size_t from = recorder.Count();
  stream->Queue({blocks[0].Data(), blocks[0].Size()}, false);
  stream->Queue({blocks[1].Data(), blocks[1].Size()}, false);
  // The third while the first two play: the first is given back first.
  ASSERT_TRUE(test::PollUntil([&] { return stream->BlocksTaken() >= 1; }));
  EXPECT_FALSE(stream->Done());
  stream->Queue({blocks[2].Data(), blocks[2].Size()}, true);
  ASSERT_TRUE(test::PollUntil([&] { return stream->Done(); }));
  EXPECT_EQ(stream->BlocksTaken(), 3u);
  EXPECT_EQ(stream->Failure(), "");
  ASSERT_TRUE(recorder.WaitForCount(recorder.Count() + kRate / 10, kPatience));
  const MonitorRecorder::Samples got = recorder.Recorded();
  const std::optional<std::size_t> at = test::Find(std::span(got).subspan(from), sent);
  ASSERT_TRUE(at) << "the blocks did not sound as one buffer";
  EXPECT_EQ(test::CountSound(got, from + *at + sent.size(), got.size()), 0u);
}

// A chosen output that goes while it plays ends the sound, and the output is
// named in what the user is told.
TEST(PipeWireOutput, AChosenOutputRemovedWhilePlayingEndsTheSoundWithItsName) {
  const test::CommandOutput made = test::RunCommand(
      {"pactl", "load-module", "module-null-sink", "sink_name=sonavel_going",
       "sink_properties=device.description=Going-Output", "channels=1", "channel_map=mono"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::vector<std::string> devices;
  ASSERT_TRUE(test::PollUntil([&] {
    devices = ListDevices();
    return std::find(devices.begin(), devices.end(), "Going-Output") != devices.end();
  }));
  const auto number = std::find(devices.begin(), devices.end(), "Going-Output") - devices.begin();
  MonitorRecorder recorder(Address(), "sonavel_going", kRate);
  const SignalBuffer buffer = test::NoiseBuffer(44100, 5);
  PlayBuffer(static_cast<int>(number), buffer, true);
  ASSERT_TRUE(SoundsFor(recorder, 0, 4410));
  ASSERT_EQ(test::RunCommand({"pactl", "unload-module", made.out.substr(0, made.out.find('\n'))})
                .exitCode,
            0);
  EXPECT_TRUE(test::PollUntil(IsDone)) << "still playing on an output that is gone";
  EXPECT_EQ(OutputFailure(), "The sound output 'Going-Output' is no longer available");
  StopDevice();
}

}  // namespace
}  // namespace sonavel
