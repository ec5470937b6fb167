#include "audio/fade_out.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace sonavel {
namespace {

TEST(FadedOut, KeepsThenFadesSmoothlyThenIsSilent) {
  // Full scale, alternating in sign per frame of two channels.
  std::vector<std::int16_t> held;
  for (int frame = 0; frame < 400; ++frame) {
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
      EXPECT_GE(left * held[2 * frame], 0) << frame;
      if (frame > 10) {
        EXPECT_LE(std::abs(left), std::abs(out[2 * (frame - 1)])) << frame;
      }
    } else {
      EXPECT_EQ(left, 0) << frame;
    }
  }
  // The gain falls by no more than pi / 2 / kFadeFrames from one frame to the next.
  EXPECT_LE(32767 - std::abs(out[20]), 400);
  EXPECT_LE(std::abs(out[2 * (10 + kFadeFrames - 1)]), 400);
}

TEST(FadedOut, HeldSoundShorterThanTheFadeEndsWithIt) {
  const std::vector<std::int16_t> held(50, 1000);
  const std::vector<std::int16_t> out = FadedOut(held, 1, 100);
  EXPECT_EQ(out, held);
  EXPECT_TRUE(FadedOut({}, 1, 0).empty());
}

}  // namespace
}  // namespace sonavel
