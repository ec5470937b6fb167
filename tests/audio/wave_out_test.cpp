#include "audio/pulse/wave_out.h"

#include <gtest/gtest.h>

#include "tests/audio/test_signals.h"
#include "tests/support/pulse_server.h"
#include "tests/support/wait.h"

namespace sonavel {
namespace {

using test::kPatience;

constexpr PulseFormat kCdMono = {kPcmFormat, 1, 44100, 88200, 2, 16, 0};

bool WaitFlag(const PulseHeader& header, std::uint32_t flag) {
  return test::PollUntil([&] { return (header.dwFlags.load() & flag) != 0; });
}

void Describe(PulseHeader& header, const SignalBuffer& buffer, std::uint32_t flags = 0,
              std::uint32_t loops = 1) {
  header.lpData = reinterpret_cast<char*>(const_cast<std::uint8_t*>(buffer.Data()));
  header.dwBufferLength = static_cast<std::uint32_t>(buffer.Size());
  header.dwFlags = flags;
  header.dwLoops = loops;
}

class WaveOutTest : public ::testing::Test {
 protected:
  test::PulseServer server_;
};

TEST_F(WaveOutTest, CapabilitiesComeFromTheLatestDeviceList) {
  ASSERT_EQ(PulseCountDevices(), 2u);
  PulseCaps caps{};
  // The default output (B) comes first.
  ASSERT_EQ(PulseDeviceCaps(1, &caps, sizeof caps), kPulseOk);
  EXPECT_STREQ(caps.szPname, "Sonavel Test Output A");
  EXPECT_EQ(caps.wChannels, 1);
  EXPECT_EQ(PulseDeviceCaps(2, &caps, sizeof caps), kNoSuchDevice);
  EXPECT_EQ(PulseDeviceCaps(kAnyDevice, &caps, sizeof caps), kNoSuchDevice);

  // Only as much of the record as asked for is written.
  PulseCaps partial{};
  partial.szPname[0] = 'x';
  ASSERT_EQ(PulseDeviceCaps(0, &partial, 4), kPulseOk);
  EXPECT_EQ(partial.wMid, 0xFFFF);
  EXPECT_EQ(partial.szPname[0], 'x');
}

TEST_F(WaveOutTest, OpenChecksTheFormatDeviceAndFlags) {
  PulseHandle handle = reinterpret_cast<PulseHandle>(0x1);
  PulseFormat format = kCdMono;
  format.nAvgBytesPerSec = 44100;  // does not match the rest
  EXPECT_EQ(PulseOpen(&handle, kAnyDevice, &format, 0, 0, kNoCallback), kBadFormat);
  EXPECT_EQ(handle, nullptr);
  format = kCdMono;
  format.wFormatTag = 3;  // floating point
  EXPECT_EQ(PulseOpen(&handle, kAnyDevice, &format, 0, 0, kNoCallback), kBadFormat);
  EXPECT_EQ(PulseOpen(&handle, kAnyDevice, &kCdMono, 0, 0, 0x00030000), kBadFlag);
  ASSERT_EQ(PulseCountDevices(), 2u);
  EXPECT_EQ(PulseOpen(&handle, 2, &kCdMono, 0, 0, kNoCallback), kNoSuchDevice);
  EXPECT_EQ(handle, nullptr);

  ASSERT_EQ(PulseOpen(&handle, 0, &kCdMono, 0, 0, kNoCallback), kPulseOk);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(PulseClose(handle), kPulseOk);
  EXPECT_EQ(PulseClose(handle), kBadHandle) << "a closed handle stays closed";
  EXPECT_EQ(PulseReset(nullptr), kBadHandle);
}

TEST_F(WaveOutTest, HeaderGoesThroughPrepareWriteResetUnprepare) {
  test::MonitorRecorder recorder(server_, server_.DefaultSink().name);
  const SignalBuffer buffer = test::NoiseBuffer(4410, 21);
  const auto samples = test::SamplesOf(buffer);
  PulseHandle handle = nullptr;
  ASSERT_EQ(PulseOpen(&handle, kAnyDevice, &kCdMono, 0, 0, kNoCallback), kPulseOk);
  PulseHeader header{};
  Describe(header, buffer, kHeaderBeginLoop | kHeaderEndLoop, 0xFFFFFFFFu);

  EXPECT_EQ(PulseWrite(handle, &header, sizeof header), kUnprepared);
  EXPECT_EQ(PulsePrepareHeader(handle, &header, 32), kBadParameter) << "wrong size";
  ASSERT_EQ(PulsePrepareHeader(handle, &header, sizeof header), kPulseOk);
  EXPECT_EQ(header.dwFlags.load(), kHeaderPrepared | kHeaderBeginLoop | kHeaderEndLoop);
  ASSERT_EQ(PulseWrite(handle, &header, sizeof header), kPulseOk);
  EXPECT_TRUE(header.dwFlags.load() & kHeaderQueued);
  EXPECT_EQ(PulseWrite(handle, &header, sizeof header), kStillPlaying);
  EXPECT_EQ(PulseUnprepareHeader(handle, &header, sizeof header), kStillPlaying);
  EXPECT_EQ(PulseClose(handle), kStillPlaying);
  ASSERT_TRUE(recorder.WaitUntil(
      [&](const auto& r) { return test::Find(r, test::Repeated(samples, 2)).has_value(); },
      kPatience));

  ASSERT_EQ(PulseReset(handle), kPulseOk);
  EXPECT_EQ(header.dwFlags.load() & (kHeaderDone | kHeaderQueued), kHeaderDone);

  // The device plays again after a reset: once, this time.
  header.dwLoops = 1;
  const std::size_t before = recorder.Count();
  ASSERT_EQ(PulseWrite(handle, &header, sizeof header), kPulseOk);
  EXPECT_FALSE(header.dwFlags.load() & kHeaderDone);
  ASSERT_TRUE(WaitFlag(header, kHeaderDone));
  EXPECT_TRUE(recorder.WaitUntil(
      [&](const auto& r) { return test::Find(r, samples, before).has_value(); }, kPatience));

  EXPECT_EQ(PulseUnprepareHeader(handle, &header, sizeof header), kPulseOk);
  EXPECT_FALSE(header.dwFlags.load() & kHeaderPrepared);
  EXPECT_EQ(PulseClose(handle), kPulseOk);
}

TEST_F(WaveOutTest, HeadersPlayBackToBackInTheOrderWritten) {
  test::MonitorRecorder recorder(server_, server_.DefaultSink().name);
  ASSERT_EQ(PulseCountDevices(), 2u);
  const SignalBuffer first = test::NoiseBuffer(2205, 31);
  const SignalBuffer second = test::NoiseBuffer(3001, 32);
  PulseHandle handle = nullptr;
  ASSERT_EQ(PulseOpen(&handle, 0, &kCdMono, 0, 0, kNoCallback), kPulseOk);
  PulseHeader headers[2]{};
  Describe(headers[0], first, kHeaderBeginLoop | kHeaderEndLoop, 2);  // played twice
  Describe(headers[1], second);                                       // no loop flags: once
  for (PulseHeader& header : headers) {
    ASSERT_EQ(PulsePrepareHeader(handle, &header, sizeof header), kPulseOk);
    ASSERT_EQ(PulseWrite(handle, &header, sizeof header), kPulseOk);
  }
  ASSERT_TRUE(WaitFlag(headers[1], kHeaderDone));
  EXPECT_TRUE(headers[0].dwFlags.load() & kHeaderDone);

  auto expected = test::Repeated(test::SamplesOf(first), 2);
  const auto tail = test::SamplesOf(second);
  expected.insert(expected.end(), tail.begin(), tail.end());
  ASSERT_TRUE(recorder.WaitUntil([&](const auto& r) { return test::Find(r, expected).has_value(); },
                                 kPatience));
  const auto recorded = recorder.Recorded();
  EXPECT_EQ(test::CountSound(recorded, 0, recorded.size()), expected.size())
      << "sound besides the two buffers";
  for (PulseHeader& header : headers) PulseUnprepareHeader(handle, &header, sizeof header);
  EXPECT_EQ(PulseClose(handle), kPulseOk);
}

TEST(WaveOutNoServerTest, NoDevicesAndOpenFailsAtOnce) {
  test::NoPulseServer noServer;
  EXPECT_EQ(PulseCountDevices(), 0u);
  PulseHandle handle = nullptr;
  EXPECT_EQ(PulseOpen(&handle, kAnyDevice, &kCdMono, 0, 0, kNoCallback), kNoServer);
  EXPECT_EQ(PulseOpen(&handle, 0, &kCdMono, 0, 0, kNoCallback), kNoServer)
      << "without a server, no device is there to be missing";
  EXPECT_EQ(handle, nullptr);
}

}  // namespace
}  // namespace sonavel
