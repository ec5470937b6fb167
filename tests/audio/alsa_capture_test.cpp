// ALSA capture on alsa-lib's own plugins, paced by a private sound server
// (tests/support/alsa_devices.h): what the device gives is recorded frame for
// frame, and a stop ends the recording at once, whether the device gives
// more than is read or nothing at all.

#include "audio/alsa/alsa_capture.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/alsa/alsa_backend.h"
#include "tests/audio/test_signals.h"
#include "tests/support/alsa_devices.h"
#include "tests/support/command.h"
#include "tests/support/error_message.h"
#include "tests/support/pulse_server.h"
#include "tests/support/test_directory.h"
#include "tests/support/wait.h"

namespace sonavel {
namespace {

using test::AlsaDevices;

// Whether a thread of this process waits in poll(2) without a time-out, as
// the reader does while its device gives nothing; the server plugin's own
// main-loop thread ("threaded-ml") waits so too and is passed over.
bool AThreadWaitsInPollForever() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    std::ifstream in(task.path() / "syscall");
    std::string number, fds, count, timeout;
    if (name != "threaded-ml" && in >> number >> fds >> count >> timeout &&
        number == std::to_string(SYS_poll) && timeout == "0xffffffff")
      return true;
  }
  return false;
}

class AlsaCaptureTest : public test::InTestDirectoryWithAlsaDevices {
 protected:
  std::unique_ptr<Capture> Open(const std::string& name, unsigned rate = 44100,
                                unsigned channels = 1) {
    return backend_.Open(name, rate, channels);
  }

  test::PulseServer server_;
  AlsaInputBackend backend_;
};

TEST_F(AlsaCaptureTest, RecordsExactlyTheFramesTheDeviceGives) {
  struct Case {
    unsigned rate, channels;
  };
  for (const Case& c : {Case{44100, 1}, Case{48000, 2}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate << " Hz");
    // A quarter of a second of noise, then the idle sink's silence.
    const std::size_t frames = c.rate / 4;
    const SignalBuffer known = test::NoiseBuffer(frames * c.channels, 3 + c.channels);
    std::ofstream(devices_->KnownInput(), std::ios::binary)
        .write(reinterpret_cast<const char*>(known.Data()),
               static_cast<std::streamsize>(known.Size()));

    const std::unique_ptr<Capture> capture = Open("sonavel_known", c.rate, c.channels);
    const auto more = static_cast<std::int64_t>(frames + c.rate / 10);
    ASSERT_TRUE(test::PollUntil([&] { return capture->Frames() >= more; }));
    EXPECT_EQ(capture->Samples().size() % c.channels, 0u);
    const std::vector<std::int16_t> recorded = capture->Stop();
    EXPECT_EQ(capture->Failure(), "");

    ASSERT_GE(recorded.size(), static_cast<std::size_t>(more) * c.channels);
    std::vector<std::int16_t> expected = test::SamplesOf(known);
    expected.resize(recorded.size(), 0);
    EXPECT_EQ(recorded, expected);

    // Every frame recorded has arrived, in order; the next has not.
    const auto count = static_cast<std::int64_t>(recorded.size() / c.channels);
    std::vector<Capture::Clock::time_point> arrivals;
    for (std::int64_t frame = 0; frame < count; frame += c.rate / 100)
      arrivals.push_back(capture->ArrivalOf(frame));
    arrivals.push_back(capture->ArrivalOf(count - 1));
    EXPECT_TRUE(std::is_sorted(arrivals.begin(), arrivals.end()));
    EXPECT_LT(arrivals.back(), Capture::Clock::time_point::max());
    EXPECT_EQ(capture->ArrivalOf(count), Capture::Clock::time_point::max());
  }
}

// A stop (or letting go of the capture) ends it at once: with a device that
// never gives a frame, nothing but the stop wakes the reader; with one that
// always has more (`null`, unpaced), the reader never waits at all.
TEST_F(AlsaCaptureTest, AStopEndsTheRecordingAtOnceWhateverTheDeviceDoes) {
  struct Case {
    const char* device;
    bool silent;  // the sink, and so its monitor, suspended
    bool byDestructor;
  };
  for (const Case& c : {Case{"sonavel_monitor", true, false}, Case{"sonavel_monitor", true, true},
                        Case{"null", false, false}, Case{"null", false, true}}) {
    SCOPED_TRACE(testing::Message() << c.device << (c.byDestructor ? ", let go of" : ", stopped"));
    const test::CommandOutput suspend =
        test::RunCommand({"pactl", "suspend-sink", "sonavel_test_a", c.silent ? "1" : "0"});
    ASSERT_EQ(suspend.exitCode, 0) << suspend.err;
    std::unique_ptr<Capture> capture = Open(c.device);
    if (c.silent) {
      // The reader has found the device silent and waits on it.
      ASSERT_TRUE(test::PollUntil(AThreadWaitsInPollForever)) << "the reader never waited";
      EXPECT_EQ(capture->Frames(), 0);
    } else {
      ASSERT_TRUE(test::PollUntil([&] { return capture->Frames() > 0; }));
    }
    if (c.byDestructor) {
      capture.reset();
      continue;
    }
    const std::vector<std::int16_t> recorded = capture->Stop();
    EXPECT_EQ(capture->Failure(), "");
    EXPECT_EQ(recorded.size() == 0, c.silent);
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), 0),
              static_cast<std::ptrdiff_t>(recorded.size()))
        << "silence";
  }
}

TEST_F(AlsaCaptureTest, ADeviceThatCannotRecordSaysWhy) {
  struct Case {
    const char* name;
    unsigned rate, channels;
    const char* message;
  };
  for (const Case& c : {
           Case{"hw:9", 44100, 1, "The input 'hw:9' cannot be opened (No such file or directory)"},
           Case{"sonavel_nowhere", 44100, 1,
                "The input 'sonavel_nowhere' cannot be opened (No such file or directory)"},
           Case{"sonavel_float_stereo", 48000, 1,
                "The input 'sonavel_float_stereo' cannot record 16-bit mono sound at 48000 Hz; "
                "it offers FLOAT_LE, FLOAT_BE, FLOAT64_LE or FLOAT64_BE, 2 channels, 1 to "
                "4294967295 Hz"},
       }) {
    EXPECT_EQ(test::ErrorMessageOf([&] { Open(c.name, c.rate, c.channels); }), c.message);
  }
}

TEST_F(AlsaCaptureTest, InputsAreListedByTheirAlsaNamesDefaultFirst) {
  const std::vector<InputInfo> inputs = backend_.ListInputs();
  ASSERT_FALSE(inputs.empty());
  EXPECT_EQ(inputs.front().name, "default");
  const auto listed = [&](const char* name, const char* description) {
    return std::count_if(inputs.begin(), inputs.end(), [&](const InputInfo& input) {
      return input.name == name && input.description == description;
    });
  };
  EXPECT_EQ(listed("sonavel_monitor", "Sonavel test server monitor"), 1);
  for (const InputInfo& input : inputs) EXPECT_NE(input.name, "") << input.description;
}

}  // namespace
}  // namespace sonavel
