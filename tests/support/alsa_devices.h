#pragma once

// ALSA devices for tests, made of alsa-lib's own plugins, so no sound card is
// needed: an ALSA configuration of the test's own (the system's, then these)
// that the test's process and its children read through ALSA_CONFIG_PATH.
//
//   sonavel_file          takes any format and writes exactly the samples it
//                         is given, raw, into FileOutput(); its slave,
//                         `null`, plays them at once, so nothing is paced:
//                         what reaches the file is what the device was
//                         given, less what was taken back before playing.
//   sonavel_full          the same, writing into /dev/full: it fails once
//                         it has more than its ring to write out.
//   sonavel_float_stereo  offers only floating-point stereo.
//
// And, with a private sound server running (tests/support/pulse_server.h,
// its sink sonavel_test_a), devices that reach it through alsa-lib's server
// plugin, paced by the server as a sound card is by its clock:
//
//   sonavel_server        plays into the sink sonavel_test_a.
//   sonavel_monitor       records that sink's monitor.
//   sonavel_known         records sonavel_monitor's pace with its samples
//                         replaced: first the raw samples of KnownInput(),
//                         then the monitor's own (silence when nothing
//                         plays).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/fade_out.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_directory.h"

namespace sonavel::test {

class AlsaDevices {
 public:
  explicit AlsaDevices(const std::filesystem::path& dir)
      : config_(dir / "asoundrc"), output_(dir / "played.raw"), known_(dir / "known.raw") {
    std::ofstream(config_) << "</usr/share/alsa/alsa.conf>\n"
                           << "pcm.sonavel_file {\n"
                           << "  type file\n  slave.pcm \"null\"\n  format \"raw\"\n"
                           << "  file \"" << output_.string() << "\"\n"
                           << "  hint { show on description \"Sonavel test file output\" }\n}\n"
                           << "pcm.sonavel_full {\n"
                           << "  type file\n  slave.pcm \"null\"\n  format \"raw\"\n"
                           << "  file \"/dev/full\"\n}\n"
                           << "pcm.sonavel_stereo {\n  type multi\n"
                           << "  slaves.a { pcm \"null\" channels 2 }\n"
                           << "  bindings.0 { slave a channel 0 }\n"
                           << "  bindings.1 { slave a channel 1 }\n}\n"
                           << "pcm.sonavel_float_stereo {\n  type lfloat\n"
                           << "  slave { pcm \"sonavel_stereo\" format S32_LE }\n}\n"
                           << "pcm.sonavel_server {\n  type pulse\n  device \"sonavel_test_a\"\n"
                           << "  hint { show on description \"Sonavel test server output\" }\n}\n"
                           << "pcm.sonavel_monitor {\n  type pulse\n"
                           << "  device \"sonavel_test_a.monitor\"\n"
                           << "  hint { show on description \"Sonavel test server monitor\" }\n}\n"
                           << "pcm.sonavel_known {\n"
                           << "  type file\n  slave.pcm \"sonavel_monitor\"\n  format \"raw\"\n"
                           << "  file \"/dev/null\"\n  infile \"" << known_.string() << "\"\n}\n";
    environment_.Set("ALSA_CONFIG_PATH", config_.string());
  }

  // Adds `text` to the configuration, after the devices above: such as
  // "pcm.!default sonavel_file\n", a `default` of the user's own.
  void Configure(const std::string& text) const { std::ofstream(config_, std::ios::app) << text; }

  const std::filesystem::path& FileOutput() const { return output_; }
  // What sonavel_known gives first, raw; set before it is opened.
  const std::filesystem::path& KnownInput() const { return known_; }

  // How much sonavel_file has written so far, in bytes.
  std::uintmax_t PlayedBytes() const {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(output_, error);
    return error ? 0 : size;
  }

  // The bytes sonavel_file has written so far, whatever their format.
  std::vector<std::uint8_t> PlayedRaw() const {
    std::ifstream in(output_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The samples sonavel_file has written so far.
  std::vector<std::int16_t> Played() const {
    std::ifstream in(output_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                             static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
  }

 private:
  std::filesystem::path config_;
  std::filesystem::path output_;
  std::filesystem::path known_;
  ScopedEnvironment environment_;
};

// What a device given `signal` (frames of `channels`; looped or once) should
// have played when a stop took over after frame `stopAt`: the signal up to
// there, then the fade of the frames that would have followed.
inline std::vector<std::int16_t> StoppedAt(const std::vector<std::int16_t>& signal,
                                           std::size_t channels, bool loop, std::size_t stopAt) {
  const std::size_t frames = signal.size() / channels;
  const std::size_t end = loop ? stopAt + kFadeFrames : std::min(stopAt + kFadeFrames, frames);
  std::vector<std::int16_t> played;
  for (std::size_t frame = 0; frame < end; ++frame)
    for (std::size_t c = 0; c < channels; ++c)
      played.push_back(signal[(frame % frames) * channels + c]);
  const std::vector<std::int16_t> fade =
      FadedOut(std::span(played).subspan(stopAt * channels), channels, 0);
  std::copy(fade.begin(), fade.end(),
            played.begin() + static_cast<std::ptrdiff_t>(stopAt * channels));
  return played;
}

// The same for frames in any format, as bytes.
inline std::vector<std::uint8_t> StoppedAt(const std::vector<std::uint8_t>& signal,
                                           const SignalFormat& format, bool loop,
                                           std::size_t stopAt) {
  const auto frameBytes = static_cast<std::size_t>(format.BytesPerFrame());
  const std::size_t frames = signal.size() / frameBytes;
  const std::size_t fadeFrames = FadeFramesAt(format.sampleRate);
  const std::size_t end = loop ? stopAt + fadeFrames : std::min(stopAt + fadeFrames, frames);
  std::vector<std::uint8_t> played;
  for (std::size_t frame = 0; frame < end; ++frame) {
    const auto at = signal.begin() + static_cast<std::ptrdiff_t>((frame % frames) * frameBytes);
    played.insert(played.end(), at, at + static_cast<std::ptrdiff_t>(frameBytes));
  }
  const std::vector<std::uint8_t> fade =
      FadedOut(std::span(played).subspan(stopAt * frameBytes), format, 0);
  std::copy(fade.begin(), fade.end(),
            played.begin() + static_cast<std::ptrdiff_t>(stopAt * frameBytes));
  return played;
}

// A test in a directory of its own, with these devices made there for it.
class InTestDirectoryWithAlsaDevices : public InTestDirectory {
 protected:
  void SetUp() override {
    InTestDirectory::SetUp();
    devices_ = std::make_unique<AlsaDevices>(dir_);
  }
  void TearDown() override {
    devices_.reset();
    InTestDirectory::TearDown();
  }

  std::unique_ptr<AlsaDevices> devices_;
};

}  // namespace sonavel::test
