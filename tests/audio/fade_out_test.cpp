/*
 * Checks that FadedOut returns sound of the same length that is unchanged up to a given frame,
 * then falls to silence along half a cosine. The first test bounds the shape of the fade on 16-bit
 * stereo, the second covers a stop past the end and empty input. The last one computes the curve
 * itself for each encoding and demands identical bytes, so a change to the curve or its rounding
 * must be made here as well.
 */
#include "audio/fade_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

namespace sonavel {
namespace {

TEST(FadedOut, KeepsThenFadesSmoothlyThenIsSilent) {
  // Full scale, alternating in sign per frame of two channels.
  std::vector<std::int16_t> held;
  for (int frame = 0; frame < 400; ++frame) {
    // -32767 rather than -32768, so that both signs have the same magnitude and one limit serves
    // for both.
    const std::int16_t value = frame % 2 == 0 ? 32767 : -32767;
    held.insert(held.end(), {value, value});
  }
  const std::vector<std::int16_t> out = FadedOut(held, 2, 10);
  ASSERT_EQ(out.size(), held.size());
  for (std::size_t frame = 0; frame < 400; ++frame) {
    const int left = out[2 * frame];
    EXPECT_EQ(left, out[2 * frame + 1]) << "channels faded apart at " << frame;
    if (frame < 10) {
      EXPECT_EQ(left, held[2 * frame]) << frame;
    } else if (frame < 10 + kFadeFrames) {
      // Falling, never louder than held, never past zero.
      EXPECT_LT(std::abs(left), 32767) << frame;
      // The product is negative only if the sign has flipped; at most 32767 * 32767, it fits an
      // int.
      EXPECT_GE(left * held[2 * frame], 0) << frame;
      // The first faded frame is already checked against full scale above.
      if (frame > 10) {
        EXPECT_LE(std::abs(left), std::abs(out[2 * (frame - 1)])) << frame;
      }
    } else {
      EXPECT_EQ(left, 0) << frame;
    }
  }
  // The gain falls by no more than pi / 2 / kFadeFrames from one frame to the next.
  EXPECT_LE(32767 - std::abs(out[20]), 400);
  // Over 176 frames, the length at 44100 Hz, the steepest step is about 292, so 400 leaves some
  // room.
  EXPECT_LE(std::abs(out[2 * (10 + kFadeFrames - 1)]), 400);
}

TEST(FadedOut, HeldSoundShorterThanTheFadeEndsWithIt) {
  const std::vector<std::int16_t> held(50, 1000);
  // The stop at frame 100 lies beyond the 50 held frames, so nothing is faded.
  const std::vector<std::int16_t> out = FadedOut(held, 1, 100);
  EXPECT_EQ(out, held);
  EXPECT_TRUE(FadedOut({}, 1, 0).empty());
}

// Every encoding fades along the same curve, over 4 ms at its rate: each
// sample is the held one times the 16-bit fade's gain, to the encoding's
// precision.
TEST(FadedOut, EveryEncodingFadesOverFourMillisecondsAtItsRate) {
  // The lengths are whole frames, rounded down: 44100 * 0.004 = 176.4 gives 176.
  const struct {
    SignalFormat format;
    std::size_t fadeFrames;
  } cases[] = {
      {{44100, 1, SampleEncoding::kInteger16}, 176},
      {{48000, 2, SampleEncoding::kInteger24}, 192},
      {{96000, 1, SampleEncoding::kInteger32}, 384},
      {{192000, 2, SampleEncoding::kFloat32}, 768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(DescribeFormat(c.format));
    EXPECT_EQ(FadeFramesAt(c.format.sampleRate), c.fadeFrames);
    const int width = BytesPerSample(c.format.encoding);
    // Five frames kept, the fade, then 20 that must be silent.
    const std::size_t frames = 5 + c.fadeFrames + 20;
    const std::size_t samples = frames * static_cast<std::size_t>(c.format.channels);
    // Full scale, negative on every other sample.
    const double full =
        c.format.encoding == SampleEncoding::kFloat32 ? 1.0 : std::ldexp(1.0, 8 * width - 1) - 1;
    std::vector<std::uint8_t> held(samples * static_cast<std::size_t>(width));
    // Writes one sample with its lowest byte first. An integer is rounded to the nearest and its
    // low `width` bytes are kept, which is right for negative values too, in two's complement; a
    // float is copied bit for bit.
    const auto put = [&](std::vector<std::uint8_t>& bytes, std::size_t i, double value) {
      std::uint32_t bits;
      if (c.format.encoding == SampleEncoding::kFloat32) {
        const auto f = static_cast<float>(value);
        std::memcpy(&bits, &f, 4);
      } else {
        bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value)));
      }
      for (int b = 0; b < width; ++b)
        bytes[i * static_cast<std::size_t>(width) + static_cast<std::size_t>(b)] =
            static_cast<std::uint8_t>(bits >> (8 * b));
    };
    for (std::size_t i = 0; i < samples; ++i) put(held, i, i % 2 == 0 ? full : -full);

    // Starts as zeros, so the frames skipped after the fade are expected to be silent.
    std::vector<std::uint8_t> expected(held.size(), 0);
    for (std::size_t i = 0; i < samples; ++i) {
      const std::size_t frame = i / static_cast<std::size_t>(c.format.channels);
      if (frame >= 5 + c.fadeFrames) continue;
      // Dividing by one more than the length keeps both ends off the limits: with 176 frames, the
      // first faded frame has step 1/177 and the last 176/177, so the gain there is neither
      // exactly 1 nor exactly 0.
      const double step = static_cast<double>(frame < 5 ? 0 : frame - 5 + 1) /
                          static_cast<double>(c.fadeFrames + 1);
      const double gain = 0.5 * (1.0 + std::cos(std::numbers::pi * step));
      put(expected, i, (i % 2 == 0 ? full : -full) * gain);
    }
    EXPECT_EQ(FadedOut(held, c.format, 5), expected);
  }
}

}  // namespace
}  // namespace sonavel
