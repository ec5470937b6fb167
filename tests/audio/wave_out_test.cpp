#include "audio/pulse/wave_out.h"

#include <gtest/gtest.h>

#include "tests/audio/test_signals.h"
#include "tests/support/pulse_server.h"
#include "tests/support/wait.h"

namespace sonavel {
namespace {

using test::kPatience;

constexpr WAVEFORMATEX kCdMono = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};

bool WaitFlag(const WAVEHDR& header, DWORD flag) {
  return test::PollUntil([&] { return (header.dwFlags.load() & flag) != 0; });
}

void Describe(WAVEHDR& header, const SignalBuffer& buffer, DWORD flags = 0, DWORD loops = 1) {
  header.lpData = reinterpret_cast<char*>(const_cast<std::uint8_t*>(buffer.Data()));
  header.dwBufferLength = static_cast<DWORD>(buffer.Size());
  header.dwFlags = flags;
  header.dwLoops = loops;
}

class WaveOutTest : public ::testing::Test {
 protected:
  test::PulseServer server_;
};

TEST_F(WaveOutTest, CapabilitiesComeFromTheLatestDeviceList) {
  ASSERT_EQ(waveOutGetNumDevs(), 2u);
  WAVEOUTCAPSA caps{};
  // The default output (B) comes first.
  ASSERT_EQ(waveOutGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Sonavel Test Output A");
  EXPECT_EQ(caps.wChannels, 1);
  EXPECT_EQ(waveOutGetDevCapsA(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_BADDEVICEID);

  // Only as much of the record as asked for is written.
  WAVEOUTCAPSA partial{};
  partial.szPname[0] = 'x';
  ASSERT_EQ(waveOutGetDevCapsA(0, &partial, 4), MMSYSERR_NOERROR);
  EXPECT_EQ(partial.wMid, 0xFFFF);
  EXPECT_EQ(partial.szPname[0], 'x');
}

TEST_F(WaveOutTest, OpenChecksTheFormatDeviceAndFlags) {
  HWAVEOUT handle = reinterpret_cast<HWAVEOUT>(0x1);
  WAVEFORMATEX format = kCdMono;
  format.nAvgBytesPerSec = 44100;  // does not match the rest
  EXPECT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(handle, nullptr);
  format = kCdMono;
  format.wFormatTag = 3;  // floating point
  EXPECT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &kCdMono, 0, 0, 0x00030000), MMSYSERR_INVALFLAG);
  ASSERT_EQ(waveOutGetNumDevs(), 2u);
  EXPECT_EQ(waveOutOpen(&handle, 2, &kCdMono, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(handle, nullptr);

  ASSERT_EQ(waveOutOpen(&handle, 0, &kCdMono, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(handle), MMSYSERR_INVALHANDLE) << "a closed handle stays closed";
  EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, HeaderGoesThroughPrepareWriteResetUnprepare) {
  test::MonitorRecorder recorder(server_, server_.DefaultSink().name);
  const SignalBuffer buffer = test::NoiseBuffer(4410, 21);
  const auto samples = test::SamplesOf(buffer);
  HWAVEOUT handle = nullptr;
  ASSERT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &kCdMono, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  WAVEHDR header{};
  Describe(header, buffer, WHDR_BEGINLOOP | WHDR_ENDLOOP, 0xFFFFFFFFu);

  EXPECT_EQ(waveOutWrite(handle, &header, sizeof header), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutPrepareHeader(handle, &header, 32), MMSYSERR_INVALPARAM) << "wrong size";
  ASSERT_EQ(waveOutPrepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(header.dwFlags.load(), WHDR_PREPARED | WHDR_BEGINLOOP | WHDR_ENDLOOP);
  ASSERT_EQ(waveOutWrite(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_TRUE(header.dwFlags.load() & WHDR_INQUEUE);
  EXPECT_EQ(waveOutWrite(handle, &header, sizeof header), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(handle, &header, sizeof header), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(handle), WAVERR_STILLPLAYING);
  ASSERT_TRUE(recorder.WaitUntil(
      [&](const auto& r) { return test::Find(r, test::Repeated(samples, 2)).has_value(); },
      kPatience));

  ASSERT_EQ(waveOutReset(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(header.dwFlags.load() & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);

  // The device plays again after a reset: once, this time.
  header.dwLoops = 1;
  const std::size_t before = recorder.Count();
  ASSERT_EQ(waveOutWrite(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_FALSE(header.dwFlags.load() & WHDR_DONE);
  ASSERT_TRUE(WaitFlag(header, WHDR_DONE));
  EXPECT_TRUE(recorder.WaitUntil(
      [&](const auto& r) { return test::Find(r, samples, before).has_value(); }, kPatience));

  EXPECT_EQ(waveOutUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_FALSE(header.dwFlags.load() & WHDR_PREPARED);
  EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, HeadersPlayBackToBackInTheOrderWritten) {
  test::MonitorRecorder recorder(server_, server_.DefaultSink().name);
  ASSERT_EQ(waveOutGetNumDevs(), 2u);
  const SignalBuffer first = test::NoiseBuffer(2205, 31);
  const SignalBuffer second = test::NoiseBuffer(3001, 32);
  HWAVEOUT handle = nullptr;
  ASSERT_EQ(waveOutOpen(&handle, 0, &kCdMono, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  WAVEHDR headers[2]{};
  Describe(headers[0], first, WHDR_BEGINLOOP | WHDR_ENDLOOP, 2);  // played twice
  Describe(headers[1], second);                                   // no loop flags: once
  for (WAVEHDR& header : headers) {
    ASSERT_EQ(waveOutPrepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(handle, &header, sizeof header), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(WaitFlag(headers[1], WHDR_DONE));
  EXPECT_TRUE(headers[0].dwFlags.load() & WHDR_DONE);

  auto expected = test::Repeated(test::SamplesOf(first), 2);
  const auto tail = test::SamplesOf(second);
  expected.insert(expected.end(), tail.begin(), tail.end());
  ASSERT_TRUE(recorder.WaitUntil([&](const auto& r) { return test::Find(r, expected).has_value(); },
                                 kPatience));
  const auto recorded = recorder.Recorded();
  EXPECT_EQ(test::CountSound(recorded, 0, recorded.size()), expected.size())
      << "sound besides the two buffers";
  for (WAVEHDR& header : headers) waveOutUnprepareHeader(handle, &header, sizeof header);
  EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
}

TEST(WaveOutNoServerTest, NoDevicesAndOpenFailsAtOnce) {
  test::NoPulseServer noServer;
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  HWAVEOUT handle = nullptr;
  EXPECT_EQ(waveOutOpen(&handle, WAVE_MAPPER, &kCdMono, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveOutOpen(&handle, 0, &kCdMono, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER)
      << "without a server, no device is there to be missing";
  EXPECT_EQ(handle, nullptr);
}

}  // namespace
}  // namespace sonavel
