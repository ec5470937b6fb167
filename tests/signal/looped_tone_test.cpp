// A looped constant tone lasts a whole number of its cycles in whole samples,
// the nearest the duration asked.

#include "signal/looped_tone.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

TEST(WholeCycleSamples, IsTheNearestWholeNumberOfCyclesInWholeSamples) {
  const struct {
    std::int32_t frequency;
    int rate;
    std::int32_t asked, samples;
    std::int64_t cycles;
  } cases[] = {
      {1001, 44100, 13230, 12600, 286},  // 0.3 s: 143 cycles every 6300 samples
      {997, 44100, 13230, 44100, 997},   // one whole second at least
      {997, 44100, 88200, 88200, 1994},
      {1000, 44100, 44100, 44100, 1000},  // the window's tone, as it was
      {1000, 48000, 100, 96, 2},          // 48 samples a cycle
      {1000, 44100, 661, 441, 10},        // 661 lies below 1.5 · 441
      {1000, 44100, 662, 882, 20},        // and 661.5 would round up
      {22049, 44100, 1, 44100, 22049},
      {48000, 96000, 7, 8, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frequency) + " Hz at " + std::to_string(c.rate));
    EXPECT_EQ(WholeCycleSamples(c.frequency, c.rate, c.asked), c.samples);
    EXPECT_EQ(CyclesIn(c.frequency, c.rate, c.samples), c.cycles);
    EXPECT_EQ(static_cast<std::int64_t>(c.frequency) * c.samples % c.rate, 0);
  }
}

}  // namespace
}  // namespace sonavel
