#include "audio/wave_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "audio/fade_out.h"
#include "audio/pulse/wave_out_device.h"
#include "signal/generate_signal.h"
#include "tests/audio/test_signals.h"
#include "tests/support/error_message.h"
#include "tests/support/pulse_server.h"
#include "tests/support/wait.h"

namespace sonavel {
namespace {

using namespace std::chrono_literals;
using test::kPatience;
using test::MonitorRecorder;
using test::PulseServer;
using Clock = std::chrono::steady_clock;

SignalBuffer Tone(int hertz, int samples) {
  SignalDefinition parameters;
  parameters.Source = ToneSource{hertz, hertz, Waveform::kSine};
  parameters.SampleCount = samples;
  parameters.Gain = 0.5L;
  SignalBuffer buffer;
  GenerateSignal(parameters, buffer);
  return buffer;
}

// A server just started, or just woken, may be slow to answer its first
// listing on a busy machine; a listing that gives up then is no fault.
bool ListsTwoDevices() {
  return test::PollUntil([] { return ListDevices().size() == 2u; });
}

// Plays `buffer` once on `device`: the output ends, and every sample of it
// reaches `recorder` in order.
void ExpectPlaysOnce(int device, const SignalBuffer& buffer, const MonitorRecorder& recorder) {
  PlayBuffer(device, buffer, false);
  ASSERT_TRUE(test::PollUntil(IsDone));
  EXPECT_TRUE(recorder.WaitUntil(
      [&](const auto& r) { return test::Find(r, test::SamplesOf(buffer)).has_value(); },
      kPatience));
}

// Every test leaves the device closed, whatever happened.
class WaveOutputTest : public ::testing::Test {
 protected:
  void TearDown() override { StopDevice(); }
};

class WaveOutputOnServerTest : public WaveOutputTest {
 protected:
  // Device numbers index the latest list, which outlives a test's server in
  // this process: each test numbers its own server's devices.
  WaveOutputOnServerTest() { ListDevices(); }

  PulseServer server_;
};

TEST(WaveOutputDeviceList, DefaultOutputFirstThenTheOthersInServerOrderWithWholeNames) {
  // The default is neither first nor last in the server's order, and two
  // names differ only past the 31st byte, after a character of two bytes.
  PulseServer server({{{"out_a", "Ausgang Kopfh\xC3\xB6rer \xE2\x80\x93 Wohnzimmer links"},
                       {"out_b", "Sonavel Test Output B"},
                       {"out_c", "Ausgang Kopfh\xC3\xB6rer \xE2\x80\x93 Wohnzimmer rechts"}},
                      1});
  const std::vector<std::string> expected = {
      "Sonavel Test Output B", "Ausgang Kopfh\xC3\xB6rer \xE2\x80\x93 Wohnzimmer links",
      "Ausgang Kopfh\xC3\xB6rer \xE2\x80\x93 Wohnzimmer rechts"};
  EXPECT_EQ(ListDevices(), expected);
  const std::vector<OutputDevice> known = ListKnownDevices();
  // Each at the rate its sink runs at.
  EXPECT_EQ(known, (std::vector<OutputDevice>{{"out_b", expected[0], 44100},
                                              {"out_a", expected[1], 44100},
                                              {"out_c", expected[2], 44100}}));

  // Another default moves to the front; device numbers follow the new list.
  const std::uint64_t before = DeviceChanges();
  server.SetDefaultSink("out_c");
  ASSERT_TRUE(test::PollUntil([&] { return DeviceChanges() != before; }));
  EXPECT_EQ(ListDevices(), (std::vector<std::string>{expected[2], expected[1], expected[0]}));
}

struct Target {
  int deviceNumber;
  std::size_t sink;  // index of the sink that must play it
  std::size_t samples;
};

class WaveOutputTargetTest : public WaveOutputOnServerTest,
                             public ::testing::WithParamInterface<Target> {};

TEST_P(WaveOutputTargetTest, OneShotBufferArrivesBitExactOnItsSinkOnly) {
  const Target target = GetParam();
  ASSERT_TRUE(ListsTwoDevices());
  MonitorRecorder chosen(server_, server_.Sinks()[target.sink].name);
  MonitorRecorder other(server_, server_.Sinks()[1 - target.sink].name);
  const SignalBuffer buffer = test::NoiseBuffer(target.samples, 7 + target.sink);
  const auto expected = test::SamplesOf(buffer);

  PlayBuffer(target.deviceNumber, buffer, false);
  ASSERT_TRUE(test::PollUntil(IsDone));
  ASSERT_TRUE(chosen.WaitUntil(
      [&](const auto& recorded) { return test::Find(recorded, expected).has_value(); }, kPatience))
      << "the buffer never arrived whole";
  // Give the recording a moment to show anything played after the buffer.
  chosen.WaitForCount(chosen.Count() + 4410, kPatience);
  StopDevice();

  const auto recorded = chosen.Recorded();
  const std::size_t start = *test::Find(recorded, expected);
  EXPECT_EQ(test::FirstSound(recorded), start) << "sound before the buffer";
  EXPECT_EQ(test::LastSound(recorded), start + expected.size() - 1) << "sound after the buffer";
  EXPECT_EQ(chosen.Holes(), 0u);
  const auto elsewhere = other.Recorded();
  EXPECT_EQ(test::CountSound(elsewhere, 0, elsewhere.size()), 0u) << "played on the other sink";
}

INSTANTIATE_TEST_SUITE_P(Devices, WaveOutputTargetTest,
                         ::testing::Values(Target{0, 1, 13230},   // first device: the default sink
                                           Target{1, 0, 13230},   // second device: the other
                                           Target{-1, 1, 13230},  // kAnyDevice: default sink
                                           Target{0, 1, 100}),  // shorter than the stream's buffer
                         [](const ::testing::TestParamInfo<Target>& info) {
                           const Target& t = info.param;
                           return (t.deviceNumber < 0 ? std::string("Mapper")
                                                      : "Device" + std::to_string(t.deviceNumber)) +
                                  "_" + std::to_string(t.samples) + "Samples";
                         });

TEST_F(WaveOutputOnServerTest, LoopedBufferRepeatsSeamlesslyUntilStopped) {
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  // Not a whole number of periods, so a seam would show.
  const SignalBuffer buffer = Tone(997, 4410 + 3);
  const auto pass = test::SamplesOf(buffer);
  const auto fourPasses = test::Repeated(pass, 4);

  PlayBuffer(-1, buffer, true);
  ASSERT_TRUE(recorder.WaitUntil(
      [&](const auto& recorded) { return test::Find(recorded, fourPasses).has_value(); },
      kPatience))
      << "four passes in a row never arrived";
  EXPECT_FALSE(IsDone()) << "a looped buffer is never done by itself";
  StopDevice();
  EXPECT_TRUE(IsDone());

  const auto recorded = recorder.Recorded();
  const std::size_t start = *test::Find(recorded, fourPasses);
  EXPECT_EQ(test::FirstSound(recorded), start) << "sound before the first pass";
  EXPECT_EQ(recorder.Holes(), 0u);
}

TEST_F(WaveOutputOnServerTest, OneShotIsDoneAboutOneBufferLengthAfterPlay) {
  const SignalBuffer second = Tone(1000, 44100);
  const Clock::time_point start = Clock::now();
  PlayBuffer(0, second, false);
  EXPECT_FALSE(IsDone());
  ASSERT_TRUE(test::PollUntil(IsDone, 1s + kPatience));
  const auto took = Clock::now() - start;
  // Done means played out, which takes the buffer's length; how much longer a
  // busy machine takes is not this test's business.
  EXPECT_GE(took, 900ms);
}

TEST_F(WaveOutputOnServerTest, StopSilencesALoopAtOnceAndLeavesTheHeaderDone) {
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  const SignalBuffer buffer = test::NoiseBuffer(88200, 3);  // 2 s per pass
  PlayBuffer(-1, buffer, true);
  ASSERT_TRUE(recorder.WaitUntil(
      [](const auto& recorded) {
        const auto first = test::FirstSound(recorded);
        return first && recorded.size() - *first > 13230;  // 0.3 s of it
      },
      kPatience));

  const std::size_t stoppedAt = recorder.Count();
  StopDevice();
  EXPECT_TRUE(IsDone());
  ASSERT_TRUE(recorder.WaitForCount(stoppedAt + 22050, kPatience));  // 0.5 s more

  const auto recorded = recorder.Recorded();
  const std::size_t last = *test::LastSound(recorded);
  // What the server had already played when the stop came may still arrive;
  // the rest of the pass (1.7 s) must not.
  EXPECT_LT(last, stoppedAt + 13230) << "sound went on " << (last - stoppedAt) << " samples";
  EXPECT_EQ(test::CountSound(recorded, last + 1, recorded.size()), 0u);
  EXPECT_GE(recorded.size() - last, 11025u) << "not silent afterwards";
}

TEST_F(WaveOutputOnServerTest, StopFadesOutFromThePlayingSampleAndKeepsEverySampleBefore) {
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  // A 100 Hz sine at full scale: a cut would step by up to the full swing.
  SignalBuffer buffer;
  GenerateSignal({SourceOf(Waveform::kSine, 100, 100), 44100, 1.0L}, buffer);
  const auto tone = test::SamplesOf(buffer);
  PlayBuffer(-1, buffer, true);
  ASSERT_TRUE(recorder.WaitUntil(
      [](const auto& recorded) {
        const auto first = test::FirstSound(recorded);
        return first && recorded.size() - *first > 13230;
      },
      kPatience));
  const std::size_t atStop = recorder.Count();
  StopDevice();
  ASSERT_TRUE(recorder.WaitForCount(atStop + 22050, kPatience));

  const auto recorded = recorder.Recorded();
  const std::size_t start = *test::FirstSound(recorded);
  const std::size_t last = *test::LastSound(recorded);
  // Up to the fade, the loop as it is; the fade only ever makes it quieter.
  std::size_t fade = start;
  while (fade <= last && recorded[fade] == tone[(fade - start) % tone.size()]) ++fade;
  ASSERT_GT(fade, atStop - 4410) << "the sound changed before the stop";
  EXPECT_LE(last + 1 - fade, 221u) << "the fade lasts longer than 5 ms";
  int largestStep = 0;
  for (std::size_t i = fade; i <= last + 1; ++i) {
    const int want = tone[(i - start) % tone.size()];
    if (i <= last) {
      EXPECT_LE(std::abs(recorded[i]), std::abs(want)) << "louder than the tone at " << i;
      EXPECT_GE(recorded[i] * want, 0) << "not the tone at " << i;
    }
    largestStep = std::max(largestStep, std::abs(recorded[i] - recorded[i - 1]));
  }
  // The tone's own largest step is 467; the fade may add 1 % of full scale.
  EXPECT_LE(largestStep, 983) << "a click at the stop";
  EXPECT_LT(last - atStop, 4410u) << "sound went on after the stop";
  EXPECT_EQ(test::CountSound(recorded, last + 1, recorded.size()), 0u);
}

// The frame where `signal` starts in `recorded`, both in frames of
// `frameBytes` bytes; nothing when it is not there whole.
std::optional<std::size_t> FrameOf(const std::vector<std::uint8_t>& recorded,
                                   const std::vector<std::uint8_t>& signal,
                                   std::size_t frameBytes) {
  for (auto at = recorded.begin();;) {
    at = std::search(at, recorded.end(), signal.begin(), signal.end());
    if (at == recorded.end()) return std::nullopt;
    const auto offset = static_cast<std::size_t>(at - recorded.begin());
    if (offset % frameBytes == 0) return offset / frameBytes;
    ++at;
  }
}

// Every encoding the synthesis makes plays on a sink of its own format bit
// for bit, once or looped, and a stop fades it in that format, over 4 ms at
// its rate, into silence.
TEST(WaveOutputFormats, EveryEncodingPlaysExactlyAndAStopFadesItInItsFormat) {
  const struct {
    test::NullSink sink;
    SignalFormat format;
    pa_sample_format_t sampleFormat;
  } cases[] = {
      {{"s24", "24-bit", 96000, "s24le", 2},
       {96000, 2, SampleEncoding::kInteger24},
       PA_SAMPLE_S24LE},
      {{"s32", "32-bit", 48000, "s32le", 1},
       {48000, 1, SampleEncoding::kInteger32},
       PA_SAMPLE_S32LE},
      {{"float", "Float", 192000, "float32le", 2},
       {192000, 2, SampleEncoding::kFloat32},
       PA_SAMPLE_FLOAT32LE},
  };
  test::PulseServerOptions options{{}, 0};
  for (const auto& c : cases) options.sinks.push_back(c.sink);
  PulseServer server(options);
  ASSERT_TRUE(test::PollUntil([] { return ListDevices().size() == 3u; }));
  for (std::size_t device = 0; device < std::size(cases); ++device) {
    const auto& c = cases[device];
    SCOPED_TRACE(DescribeFormat(c.format));
    const auto frameBytes = static_cast<std::size_t>(c.format.BytesPerFrame());
    MonitorRecorder recorder(server, c.sink.name,
                             {c.sampleFormat, static_cast<std::uint32_t>(c.format.sampleRate),
                              static_cast<std::uint8_t>(c.format.channels)});
    const SignalBuffer once = test::NoiseIn(c.format, 5000, 23);
    const std::vector<std::uint8_t> onceBytes(once.Data(), once.Data() + once.Size());
    PlayBuffer(static_cast<int>(device), once, false);
    ASSERT_TRUE(test::PollUntil(IsDone));
    StopDevice();
    EXPECT_TRUE(test::PollUntil(
        [&] { return FrameOf(recorder.RecordedBytes(), onceBytes, frameBytes).has_value(); }));

    // A loop of a tenth of a second, stopped after a few passes.
    const SignalBuffer loop =
        test::NoiseIn(c.format, static_cast<std::size_t>(c.format.sampleRate / 10), 29);
    const std::vector<std::uint8_t> loopBytes(loop.Data(), loop.Data() + loop.Size());
    const std::size_t frames = loopBytes.size() / frameBytes;
    const std::size_t before = recorder.RecordedBytes().size();
    PlayBuffer(static_cast<int>(device), loop, true);
    ASSERT_TRUE(test::PollUntil([&] {
      const std::vector<std::uint8_t> got = recorder.RecordedBytes();
      const std::vector<std::uint8_t> since(got.begin() + static_cast<std::ptrdiff_t>(before),
                                            got.end());
      const auto start = FrameOf(since, loopBytes, frameBytes);
      return start && since.size() / frameBytes > *start + 3 * frames;
    }));
    StopDevice();
    WaitForQuiet();
    const std::size_t atStop = recorder.RecordedBytes().size();
    ASSERT_TRUE(recorder.WaitForBytes(atStop + frameBytes * c.format.sampleRate / 4, kPatience));

    const std::vector<std::uint8_t> all = recorder.RecordedBytes();
    const std::vector<std::uint8_t> got(all.begin() + static_cast<std::ptrdiff_t>(before),
                                        all.end());
    const std::size_t start = *FrameOf(got, loopBytes, frameBytes);
    const auto frameAt = [&](const std::vector<std::uint8_t>& bytes, std::size_t frame) {
      return std::vector<std::uint8_t>(
          bytes.begin() + static_cast<std::ptrdiff_t>(frame * frameBytes),
          bytes.begin() + static_cast<std::ptrdiff_t>((frame + 1) * frameBytes));
    };
    std::size_t differs = start;
    while ((differs + 1) * frameBytes <= got.size() &&
           frameAt(got, differs) == frameAt(loopBytes, (differs - start) % frames))
      ++differs;
    ASSERT_GT(differs, start + 3 * frames) << "the loop changed before the stop";
    // The fade starts at the first frame that differs, or a few before, where
    // a faded frame still equals the loop's.
    const std::size_t fadeFrames = FadeFramesAt(c.format.sampleRate);
    bool faded = false;
    for (std::size_t fade = differs; !faded && fade + 8 > differs && fade > start; --fade) {
      std::vector<std::uint8_t> held;
      for (std::size_t f = 0; f < fadeFrames; ++f) {
        const std::vector<std::uint8_t> frame = frameAt(loopBytes, (fade - start + f) % frames);
        held.insert(held.end(), frame.begin(), frame.end());
      }
      std::vector<std::uint8_t> expected = FadedOut(held, c.format, 0);
      expected.resize(got.size() - fade * frameBytes, 0);  // then silence
      faded = std::equal(expected.begin(), expected.end(),
                         got.begin() + static_cast<std::ptrdiff_t>(fade * frameBytes));
    }
    EXPECT_TRUE(faded) << "no fade into silence where the loop ends, at frame " << differs;
  }
}

TEST_F(WaveOutputOnServerTest, AnEmptyBufferIsNoFailureAndADeviceThatIsNotThereIsOne) {
  // An empty buffer has nothing to play: no error, and a one-shot wait ends
  // at once.
  const SignalBuffer empty;
  EXPECT_EQ(test::ErrorMessageOf([&] { PlayBuffer(-1, empty, false); }), "no error");
  EXPECT_TRUE(IsDone());
  EXPECT_EQ(OutputFailure(), "");
  StopDevice();

  const SignalBuffer buffer = test::NoiseBuffer(4410, 1);
  ASSERT_TRUE(ListsTwoDevices());
  EXPECT_EQ(test::ErrorMessageOf([&] { PlayBuffer(5, buffer, false); }),
            "No sound output: there is no output number 6");
  EXPECT_TRUE(IsDone());

  // Listed, then unplugged before the start.
  server_.RemoveSink(server_.Sinks()[0].name);
  EXPECT_EQ(test::ErrorMessageOf([&] { PlayBuffer(1, buffer, false); }),
            "The sound output 'Sonavel Test Output A' is no longer available");
  EXPECT_TRUE(IsDone());
}

TEST_F(WaveOutputOnServerTest, ADeviceRemovedWhilePlayingEndsTheOutputWithAMessage) {
  ASSERT_TRUE(ListsTwoDevices());
  MonitorRecorder other(server_, server_.Sinks()[1].name);
  const SignalBuffer buffer = test::NoiseBuffer(44100, 8);
  PlayBuffer(1, buffer, true);  // the second device: sink A
  EXPECT_EQ(OutputFailure(), "");
  server_.RemoveSink(server_.Sinks()[0].name);
  ASSERT_TRUE(test::PollUntil(IsDone)) << "the header was never marked done";
  EXPECT_EQ(OutputFailure(), "The sound output 'Sonavel Test Output A' is no longer available");
  StopDevice();
  EXPECT_EQ(OutputFailure(), "");
  // The sound did not move on to the output that is left.
  other.WaitForCount(other.Count() + 22050, kPatience);
  const auto elsewhere = other.Recorded();
  EXPECT_EQ(test::CountSound(elsewhere, 0, elsewhere.size()), 0u);
}

TEST_F(WaveOutputOnServerTest, DeviceChangesFollowTheServer) {
  ASSERT_TRUE(ListsTwoDevices());
  std::uint64_t seen = DeviceChanges();
  const auto changed = [&] {
    return test::PollUntil([&] {
      const std::uint64_t now = DeviceChanges();
      if (now == seen) return false;
      seen = now;
      return true;
    });
  };
  server_.AddSink({"headset", "USB Headset", 48000});
  ASSERT_TRUE(changed()) << "an added output went unnoticed";
  EXPECT_EQ(ListKnownDevices().back(), (OutputDevice{"headset", "USB Headset", 48000}));
  server_.RemoveSink("headset");
  ASSERT_TRUE(changed()) << "a removed output went unnoticed";
  EXPECT_EQ(ListKnownDevices().size(), 2u);
  server_.Kill();
  ASSERT_TRUE(changed()) << "the server's end went unnoticed";
  EXPECT_TRUE(ListKnownDevices().empty());
}

TEST_F(WaveOutputOnServerTest, PlaysAgainAfterStop) {
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  const SignalBuffer first = test::NoiseBuffer(4410, 11);
  const SignalBuffer second = test::NoiseBuffer(4410, 12);
  PlayBuffer(0, first, true);
  ASSERT_TRUE(recorder.WaitUntil(
      [&](const auto& r) { return test::Find(r, test::SamplesOf(first)).has_value(); }, kPatience));
  StopDevice();
  ExpectPlaysOnce(0, second, recorder);
}

TEST_F(WaveOutputTest, WithoutServerThereAreNoDevicesAndPlayFailsAtOnce) {
  test::NoPulseServer noServer;
  const SignalBuffer buffer = test::NoiseBuffer(44100, 5);
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(ListDevices().empty());
  for (const bool loop : {false, true}) {
    EXPECT_EQ(test::ErrorMessageOf([&] { PlayBuffer(-1, buffer, loop); }),
              "No sound output: the sound server is not running");
    EXPECT_TRUE(IsDone()) << "a one-shot wait would never end";
    StopDevice();
  }
  // A hang would take libpulse's 30 s time-out; this bound only tells the two
  // apart, however busy the machine.
  EXPECT_LT(Clock::now() - start, kPatience);
}

TEST_F(WaveOutputTest, AServerStartedLateIsFoundByPolling) {
  std::optional<test::NoPulseServer> noServer(std::in_place);
  EXPECT_TRUE(ListDevices().empty());
  const std::uint64_t before = DeviceChanges();
  noServer.reset();
  PulseServer server;
  ASSERT_TRUE(test::PollUntil([&] { return DeviceChanges() != before; }))
      << "the server went unnoticed";
  EXPECT_EQ(ListKnownDevices().size(), 2u);
  MonitorRecorder recorder(server, server.DefaultSink().name);
  const SignalBuffer buffer = test::NoiseBuffer(4410, 6);
  ExpectPlaysOnce(0, buffer, recorder);
}

TEST_F(WaveOutputTest, ServerKilledWhileATonePlaysEndsTheToneAndAFreshServerServesAgain) {
  {
    PulseServer server;
    MonitorRecorder recorder(server, server.DefaultSink().name);
    const SignalBuffer buffer = test::NoiseBuffer(44100, 9);
    PlayBuffer(-1, buffer, true);
    ASSERT_TRUE(recorder.WaitUntil([](const auto& r) { return test::FirstSound(r).has_value(); },
                                   kPatience));
    server.Kill();
    EXPECT_TRUE(test::PollUntil(IsDone)) << "the header was never marked done";
    EXPECT_EQ(OutputFailure(), "The sound stopped: the sound server went away");
    const Clock::time_point start = Clock::now();
    StopDevice();
    EXPECT_TRUE(ListDevices().empty());
    EXPECT_EQ(test::ErrorMessageOf([&] { PlayBuffer(0, buffer, true); }),
              "No sound output: the sound server is not running");
    // Not the 30 s libpulse would wait for an answer from the lost server.
    EXPECT_LT(Clock::now() - start, kPatience);
  }
  PulseServer fresh;
  EXPECT_TRUE(ListsTwoDevices());
  MonitorRecorder recorder(fresh, fresh.DefaultSink().name);
  const SignalBuffer buffer = test::NoiseBuffer(4410, 10);
  ExpectPlaysOnce(0, buffer, recorder);
}

// A server that stalls for a second while a loop plays is played through,
// every sample of the loop in order with nothing put between; one that stops
// answering for seconds ends the output with a message, which the window
// shows, and the output can be stopped at once.
TEST_F(WaveOutputOnServerTest, AStallIsPlayedThroughAndAServerThatStopsAnsweringFailsTheOutput) {
  MonitorRecorder recorder(server_, server_.DefaultSink().name);
  const SignalBuffer buffer = test::NoiseBuffer(44100, 11);
  const auto passes = test::Repeated(test::SamplesOf(buffer), 4);
  PlayBuffer(-1, buffer, true);
  ASSERT_TRUE(recorder.WaitUntil(
      [](const auto& recorded) {
        const auto first = test::FirstSound(recorded);
        return first && recorded.size() - *first > 22050;
      },
      kPatience));
  server_.Pause();
  std::this_thread::sleep_for(1s);
  server_.Resume();
  ASSERT_TRUE(
      recorder.WaitForCount(*test::FirstSound(recorder.Recorded()) + passes.size(), kPatience));
  const auto recorded = recorder.Recorded();
  EXPECT_EQ(test::Find(recorded, passes), test::FirstSound(recorded))
      << "the loop did not sound whole across the stall";
  EXPECT_EQ(OutputFailure(), "");
  EXPECT_FALSE(IsDone());

  server_.Pause();
  EXPECT_TRUE(test::PollUntil(IsDone, kSilenceLimit + kPatience)) << "still waiting for the server";
  EXPECT_EQ(OutputFailure(), "The sound stopped: the sound server stopped answering");
  StopDevice();
  server_.Resume();
}

TEST_F(WaveOutputOnServerTest, HungServerDoesNotHoldUpTheCaller) {
  ASSERT_TRUE(ListsTwoDevices());  // connected before the server hangs
  const SignalBuffer buffer = test::NoiseBuffer(44100, 4);
  server_.Pause();
  // Each call gives up on the server after about 100 ms; the bounds only tell
  // that apart from libpulse's 30 s time-out, however busy the machine.
  auto start = Clock::now();
  EXPECT_TRUE(ListDevices().empty());
  EXPECT_LT(Clock::now() - start, kPatience);
  start = Clock::now();
  // The open may be confirmed late or never: either way the call returns.
  const std::string error = test::ErrorMessageOf([&] { PlayBuffer(-1, buffer, false); });
  EXPECT_TRUE(error == "no error" || error == "No sound output: the sound server does not answer")
      << error;
  EXPECT_LT(Clock::now() - start, kPatience);
  start = Clock::now();
  StopDevice();
  EXPECT_LT(Clock::now() - start, kPatience);
  EXPECT_TRUE(IsDone());

  server_.Resume();
  ASSERT_TRUE(ListsTwoDevices());
  MonitorRecorder recorder(server_, server_.Sinks()[0].name);
  ExpectPlaysOnce(1, buffer, recorder);
}

}  // namespace
}  // namespace sonavel
