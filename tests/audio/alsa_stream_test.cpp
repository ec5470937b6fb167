// ALSA output on alsa-lib's own plugins (tests/support/alsa_devices.h): what
// reaches the device is checked sample for sample.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "tests/support/error_message.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_directory.h"
#include "tests/support/wait.h"

namespace sonavel {
namespace {

using test::AlsaDevices;

// Plays through a real backend to test devices. `sonavel_file` keeps what it is given in a file,
// which `devices_` reads back as samples (Played), as bytes (PlayedRaw) or as a size only
// (PlayedBytes).
class AlsaStreamTest : public test::InTestDirectoryWithAlsaDevices {
 protected:
  // Throws when the device cannot be opened or refuses the format; the tests of error messages
  // rely on that. Without a format it asks for 16-bit mono at 44100 Hz.
  std::unique_ptr<OutputStream> Open(const std::string& name,
                                     SignalFormat format = kDefaultSignalFormat) {
    return backend_.Open(name, format);
  }

  AlsaBackend backend_;
};

// A view, not a copy: the buffer has to outlive every use of the span.
std::span<const std::uint8_t> BytesOf(const SignalBuffer& buffer) {
  return {buffer.Data(), buffer.Size()};
}

TEST_F(AlsaStreamTest, APlayedOnceBufferReachesTheDeviceExactlyAndEndsByItself) {
  struct Case {
    SignalFormat format;
    std::size_t frames;
  };
  const SignalFormat mono = kDefaultSignalFormat;
  // Nothing, one frame, less than the ring, about the ring, much more, and
  // stereo at another rate.
  for (const Case& c : {Case{mono, 0}, Case{mono, 1}, Case{mono, 300}, Case{mono, 441},
                        Case{mono, 100000}, Case{{48000, 2, SampleEncoding::kInteger16}, 5001}}) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames of " << DescribeFormat(c.format));
    // NoiseBuffer counts samples, not frames, so 5001 stereo frames need 10002 of them.
    const SignalBuffer signal = test::NoiseBuffer(c.frames * c.format.channels, 7);
    std::unique_ptr<OutputStream> stream = Open("sonavel_file", c.format);
    stream->Write(BytesOf(signal), false);
    EXPECT_TRUE(test::PollUntil([&] { return stream->Done(); }));
    EXPECT_EQ(stream->Failure(), "");
    // The stream is let go of before the file is read, so that playback can no longer add to it.
    // The comparison is of the whole file: padding after the last frame would fail it, as would
    // any output at all in the case of 0 frames.
    stream.reset();
    EXPECT_EQ(devices_->Played(), test::SamplesOf(signal));
  }
}

TEST_F(AlsaStreamTest, ALoopRepeatsWithoutASeamAndAStopEndsItWithTheFade) {
  struct Case {
    unsigned channels;
    std::size_t frames;
    bool byDestructor;  // the stream is let go of while playing
  };
  // A buffer shorter than the fade, one of a few rings, and stereo.
  for (const Case& c :
       {Case{1, 37, false}, Case{1, 1500, false}, Case{2, 700, false}, Case{1, 1500, true}}) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames of " << c.channels << " channels"
                                    << (c.byDestructor ? ", let go of" : ", stopped"));
    const SignalBuffer signal = test::NoiseBuffer(c.frames * c.channels, 11);
    std::unique_ptr<OutputStream> stream =
        Open("sonavel_file", {44100, static_cast<int>(c.channels), SampleEncoding::kInteger16});
    stream->Write(BytesOf(signal), true);
    // Five whole passes in the file mean that the loop has gone round its seam several times
    // before the stop. The size is in bytes: 1500 mono frames make 3000, so the wait is for 15000.
    const std::size_t passes = 5;
    ASSERT_TRUE(test::PollUntil([&] { return devices_->PlayedBytes() >= passes * signal.Size(); }));
    EXPECT_FALSE(stream->Done());
    // Without Stop() the destructor has to end the sound by itself. Both ways are held to the same
    // expected output below, so letting go must fade as well.
    if (!c.byDestructor) {
      stream->Stop();
      EXPECT_TRUE(test::PollUntil([&] { return stream->Done(); }));
      EXPECT_EQ(stream->Failure(), "");
    }
    stream.reset();

    const std::vector<std::int16_t> played = devices_->Played();
    const std::size_t frames = played.size() / c.channels;
    // Also keeps the unsigned subtraction below from wrapping when too little was played.
    ASSERT_GE(frames, passes * c.frames + kFadeFrames);
    // When the stop takes effect depends on timing, so it is worked out backwards: the fade is the
    // last thing in the file, and the stop lies one fade before the end. The expected sound is
    // then the loop repeated up to that frame and faded from there.
    const std::size_t stopAt = frames - kFadeFrames;
    EXPECT_EQ(played, test::StoppedAt(test::SamplesOf(signal), c.channels, true, stopAt));
  }
}

// Every encoding goes to the device as it is, and a stop fades it in that
// encoding over 4 ms at the stream's rate.
TEST_F(AlsaStreamTest, EveryEncodingIsPlayedExactlyAndFadedInItsOwnFormat) {
  for (const SignalFormat format : {SignalFormat{96000, 2, SampleEncoding::kInteger24},
                                    SignalFormat{48000, 1, SampleEncoding::kInteger32},
                                    SignalFormat{192000, 2, SampleEncoding::kFloat32}}) {
    SCOPED_TRACE(DescribeFormat(format));
    const SignalBuffer signal = test::NoiseIn(format, 3001, 19);
    // Compared as raw bytes, since these encodings do not fit the 16-bit samples that Played()
    // returns.
    const std::vector<std::uint8_t> bytes(signal.Data(), signal.Data() + signal.Size());
    std::unique_ptr<OutputStream> stream = Open("sonavel_file", format);
    stream->Write(BytesOf(signal), false);
    EXPECT_TRUE(test::PollUntil([&] { return stream->Done(); }));
    stream.reset();
    EXPECT_EQ(devices_->PlayedRaw(), bytes);
    // The byte count polled below must start from nothing, not from the pass just played.
    std::filesystem::remove(devices_->FileOutput());

    stream = Open("sonavel_file", format);
    stream->Write(BytesOf(signal), true);
    // The file grows while the loop plays; three passes show it repeating in this encoding.
    ASSERT_TRUE(test::PollUntil([&] { return devices_->PlayedBytes() >= 3 * signal.Size(); }));
    stream->Stop();
    EXPECT_TRUE(test::PollUntil([&] { return stream->Done(); }));
    EXPECT_EQ(stream->Failure(), "");
    stream.reset();
    const std::vector<std::uint8_t> played = devices_->PlayedRaw();
    const std::size_t frames = played.size() / static_cast<std::size_t>(format.BytesPerFrame());
    // The fade's length in frames follows the rate: 384 at 96000 Hz, so that case needs at least 3
    // * 3001 + 384 = 9387 frames.
    const std::size_t fade = FadeFramesAt(format.sampleRate);
    ASSERT_GE(frames, 3 * 3001 + fade);
    EXPECT_EQ(played, test::StoppedAt(bytes, format, true, frames - fade));
    std::filesystem::remove(devices_->FileOutput());
  }
}

TEST_F(AlsaStreamTest, AStoppedOneShotEndsWithTheFadeWhereverItWas) {
  // The device writes into a pipe that is read only up to the stop: until
  // then it can take no more than the pipe and its own ring hold, a few
  // seconds of this signal's 45.
  const SignalBuffer signal = test::NoiseBuffer(2'000'000, 13);
  const std::vector<std::int16_t> samples = test::SamplesOf(signal);
  const std::filesystem::path pipe = dir_ / "played.fifo";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  devices_->Configure(
      "pcm.sonavel_pipe {\n  type file\n  slave.pcm \"null\"\n  format \"raw\"\n"
      "  file \"" +
      pipe.string() + "\"\n}\n");
  // Opened first, so that the device's open of the other end goes through.
  const int reading = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  std::unique_ptr<OutputStream> stream = Open("sonavel_pipe");
  fcntl(reading, F_SETFL, 0);
  stream->Write(BytesOf(signal), false);
  std::vector<std::uint8_t> bytes;
  const auto readSome = [&] {
    std::uint8_t chunk[65536];
    const ssize_t got = read(reading, chunk, sizeof chunk);
    if (got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return got;
  };
  // Stopped once it has begun. (Not asserted: the pipe is read to its end
  // whatever happens, or the stream would wait on it for ever.)
  EXPECT_GT(readSome(), 0) << "the device wrote nothing";
  stream->Stop();
  // The rest is read while the stream fades and lets go of the device.
  std::thread rest([&] {
    while (readSome() > 0) {
    }
  });
  EXPECT_TRUE(test::PollUntil([&] { return stream->Done(); }));
  stream.reset();
  rest.join();
  close(reading);

  std::vector<std::int16_t> played(bytes.size() / 2);
  for (std::size_t i = 0; i < played.size(); ++i)
    played[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  ASSERT_GE(played.size(), kFadeFrames);
  ASSERT_LT(played.size(), samples.size()) << "the stop came too late to be seen";
  EXPECT_EQ(played, test::StoppedAt(samples, 1, false, played.size() - kFadeFrames));
}

// A signal handed over block by block reaches the device exactly, blocks
// of every size, one frame to more than the ring, following each other; a
// stop fades it out from wherever it was, across blocks smaller than the
// ring the fade takes back from.
TEST_F(AlsaStreamTest, BlocksFollowEachOtherExactlyAndAStopFadesAcrossThem) {
  const SignalBuffer signal = test::NoiseBuffer(400'000, 21);
  const std::vector<std::int16_t> samples = test::SamplesOf(signal);
  const auto blocksOf = [&](std::size_t size) {
    std::vector<std::span<const std::uint8_t>> blocks;
    for (std::size_t at = 0, n = 1; at < signal.Size(); at += 2 * n, n = n % size + 37)
      blocks.push_back({signal.Data() + at, std::min(2 * n, signal.Size() - at)});
    return blocks;
  };
  {
    // Read only up to the stop, as above (the device made before any is opened).
    const std::filesystem::path pipe = dir_ / "blocks.fifo";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    devices_->Configure(
        "pcm.sonavel_pipe {\n  type file\n  slave.pcm \"null\"\n  format \"raw\"\n"
        "  file \"" +
        pipe.string() + "\"\n}\n");
    const int reading = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    std::unique_ptr<OutputStream> stream = Open("sonavel_pipe");
    fcntl(reading, F_SETFL, 0);
    const auto blocks = blocksOf(200);
    for (std::size_t i = 0; i < blocks.size(); ++i)
      stream->Queue(blocks[i], i + 1 == blocks.size());
    std::vector<std::uint8_t> bytes;
    const auto readSome = [&] {
      std::uint8_t chunk[65536];
      const ssize_t got = read(reading, chunk, sizeof chunk);
      if (got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
      return got;
    };
    EXPECT_GT(readSome(), 0) << "the device wrote nothing";
    stream->Stop();
    std::thread rest([&] {
      while (readSome() > 0) {
      }
    });
    EXPECT_TRUE(test::PollUntil([&] { return stream->Done(); }));
    stream.reset();
    rest.join();
    close(reading);
    std::vector<std::int16_t> played(bytes.size() / 2);
    for (std::size_t i = 0; i < played.size(); ++i)
      played[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    ASSERT_GE(played.size(), kFadeFrames);
    ASSERT_LT(played.size(), samples.size()) << "the stop came too late to be seen";
    EXPECT_EQ(played, test::StoppedAt(samples, 1, false, played.size() - kFadeFrames));
  }
  {
    // Then played out on the file device.
    const auto blocks = blocksOf(30000);
    std::unique_ptr<OutputStream> stream = Open("sonavel_file");
    ASSERT_TRUE(stream->StreamsBlocks(signal.Size()));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      stream->Queue(blocks[i], i + 1 == blocks.size());
      EXPECT_LE(stream->BlocksTaken(), i + 1);
    }
    EXPECT_TRUE(test::PollUntil([&] { return stream->Done(); }));
    EXPECT_EQ(stream->Failure(), "");
    stream.reset();
    EXPECT_EQ(devices_->Played(), samples);
  }
}

TEST_F(AlsaStreamTest, ADeviceThatCannotBeOpenedSaysWhy) {
  struct Case {
    const char* name;
    const char* message;
  };
  // A missing card and an undefined name give the same reason. The float device does open, but
  // refuses the format; its upper rate, 4294967295, is the largest unsigned 32-bit number, so in
  // practice it sets no limit.
  for (const Case& c :
       {Case{"hw:9", "No sound output: cannot open ALSA device 'hw:9' (No such file or directory)"},
        Case{"sonavel_nowhere",
             "No sound output: cannot open ALSA device 'sonavel_nowhere' "
             "(No such file or directory)"},
        Case{"sonavel_float_stereo",
             "No sound output: the ALSA device 'sonavel_float_stereo' cannot play 16-bit mono "
             "sound at 44100 Hz; it offers FLOAT_LE, FLOAT_BE, FLOAT64_LE or FLOAT64_BE, "
             "2 channels, 1 to 4294967295 Hz"}}) {
    EXPECT_EQ(test::ErrorMessageOf([&] { Open(c.name); }), c.message);
  }
  // The format is asked for exactly: the floats it offers are taken, 24 bits
  // are not turned into them.
  EXPECT_EQ(test::ErrorMessageOf([&] {
              Open("sonavel_float_stereo", {96000, 2, SampleEncoding::kFloat32});
            }),
            "no error");
  // Rate and channels are within the offer here, so the encoding alone causes the refusal.
  EXPECT_EQ(test::ErrorMessageOf([&] {
              Open("sonavel_float_stereo", {96000, 2, SampleEncoding::kInteger24});
            }),
            "No sound output: the ALSA device 'sonavel_float_stereo' cannot play 24-bit stereo "
            "sound at 96000 Hz; it offers FLOAT_LE, FLOAT_BE, FLOAT64_LE or FLOAT64_BE, "
            "2 channels, 1 to 4294967295 Hz");
}

// The buffer is looped and never stopped, so only the device's failure can end the stream. Done()
// turns true for a failure as well as for a normal end; Failure() tells the two apart.
TEST_F(AlsaStreamTest, ADeviceThatFailsWhilePlayingEndsTheStreamAndSaysWhy) {
  const SignalBuffer signal = test::NoiseBuffer(1000, 17);
  std::unique_ptr<OutputStream> stream = Open("sonavel_full");
  stream->Write(BytesOf(signal), true);
  ASSERT_TRUE(test::PollUntil([&] { return stream->Done(); }));
  EXPECT_EQ(stream->Failure(),
            "The sound stopped: the ALSA device 'sonavel_full' failed (Input/output error)");
}

// The outputs are `default` and the cards' devices (if the machine has a
// card); the plugins the configuration offers beside them, the system's and
// the test's own, are left out.
TEST_F(AlsaStreamTest, OutputsAreListedByTheirAlsaNamesDefaultFirst) {
  const std::vector<OutputInfo> outputs = backend_.ListOutputs();
  ASSERT_FALSE(outputs.empty());
  EXPECT_EQ(outputs.front(), (OutputInfo{"default", "Default ALSA output"}));
  for (std::size_t i = 1; i < outputs.size(); ++i) {
    EXPECT_NE(outputs[i].name.find("CARD="), std::string::npos) << outputs[i].name;
    EXPECT_NE(outputs[i].description, "") << outputs[i].name;
  }
  for (const char* plugin : {"sonavel_file", "sonavel_server", "lavrate", "samplerate", "jack",
                             "pulse", "upmix", "vdownmix", "null"}) {
    EXPECT_EQ(std::count_if(outputs.begin(), outputs.end(),
                            [&](const OutputInfo& o) { return o.name == plugin; }),
              0)
        << plugin;
  }
  // A `default` of the user's own without a description is known by its name.
  devices_->Configure("pcm.!default { type null }\n");
  EXPECT_EQ(backend_.ListOutputs().front(), (OutputInfo{"default", "Default ALSA output"}));
}

TEST(AlsaOutputNames, TheCardsDevicesAndDefaultAreOutputs) {
  for (const char* output :
       {"default", "hw:CARD=PCH,DEV=0", "plughw:CARD=PCH,DEV=3", "sysdefault:CARD=PCH",
        "front:CARD=Generic,DEV=0", "surround51:CARD=PCH,DEV=0", "iec958:CARD=PCH,DEV=0",
        "hdmi:CARD=HDMI,DEV=1", "dmix:CARD=PCH,DEV=0"}) {
    EXPECT_TRUE(IsRealOutput(output)) << output;
  }
  for (const char* plugin : {"null", "lavrate", "samplerate", "speexrate", "jack", "oss", "pulse",
                             "speex", "upmix", "vdownmix", "pipewire", "sonavel_file", ""}) {
    EXPECT_FALSE(IsRealOutput(plugin)) << plugin;
  }
}

// ALSA has an output to play on when `default` opens (or a card's device is
// listed); with plugins alone it has none.
TEST_F(AlsaStreamTest, AnOutputIsADefaultThatOpensOrACard) {
  devices_->Configure("pcm.!default sonavel_stereo\n");
  EXPECT_TRUE(AlsaHasAnOutput());
  const std::filesystem::path bare = dir_ / "plugins-alone";
  std::ofstream(bare) << "pcm.sonavel_rate { type rate slave.pcm \"null\" }\n";
  test::ScopedEnvironment alone;
  alone.Set("ALSA_CONFIG_PATH", bare.string());
  EXPECT_FALSE(AlsaHasAnOutput());
  EXPECT_EQ(AlsaOutputs(), (std::vector<OutputInfo>{{"default", "Default ALSA output"}}));
}

}  // namespace
}  // namespace sonavel
