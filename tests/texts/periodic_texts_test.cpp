// The texts of the periodic signals: what each reader takes and what it
// refuses.

#include "texts/periodic_texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "signal/error.h"

namespace sonavel {
namespace {

TEST(PeriodicTexts, ReadTheTonesPairsAndBursts) {
  EXPECT_EQ(ReadTones("3"), (std::vector<std::int32_t>{20, 632, 20000}));
  EXPECT_EQ(ReadTones("100,1000,10000"), (std::vector<std::int32_t>{100, 1000, 10000}));
  for (const char* refused : {"", "0", "201", "400", "1,,2", "100,", "1e3", "-5", "100;200"})
    EXPECT_FALSE(ReadTones(refused)) << refused;

  const auto pair = [](const char* text) {
    const std::optional<ImdPair> p = ReadImdPair(text);
    return p ? std::to_string(p->low) + "/" + std::to_string(p->high) + "/" +
                   std::to_string(p->ratioThousandths)
             : std::string("none");
  };
  EXPECT_EQ(pair("smpte"), "60/7000/4000");
  EXPECT_EQ(pair("din"), "60/7000/4000");
  EXPECT_EQ(pair("ccif"), "19000/20000/1000");
  EXPECT_EQ(pair("dfd"), "19000/20000/1000");
  EXPECT_EQ(pair("250:8000:2.5"), "250/8000/2500");
  EXPECT_EQ(pair("250:8000:0.001"), "250/8000/1");
  for (const char* refused : {"SMPTE", "60:7000", "60:7000:0", "60:7000:4.0001", "60:7000:4:1",
                              ":7000:4", "60:7000:1001"})
    EXPECT_EQ(pair(refused), "none") << refused;

  const std::optional<ToneBurst> burst = ReadToneBurst("6.5:100", 997);
  ASSERT_TRUE(burst);
  EXPECT_EQ(burst->frequency, 997);
  EXPECT_EQ(burst->cyclesThousandths, 6500);
  EXPECT_EQ(burst->gapMilliseconds, 100);
  EXPECT_TRUE(ReadToneBurst("1000:20000", 1));
  for (const char* refused :
       {"6.5", "6.5:", ":100", "0:100", "1000.001:0", "6.5:20001", "6.5:1.5", "6,5:100"})
    EXPECT_FALSE(ReadToneBurst(refused, 1000)) << refused;
}

TEST(PeriodicTexts, TellWhatCannotBeMadeAtTheRate) {
  const auto problem = [](PeriodicTexts texts, std::int32_t frequency, int rate) {
    try {
      ReadPeriodicTexts(texts, frequency, rate, 1.0L);
    } catch (const Error& error) {
      return error.Message();
    }
    return std::string();
  };
  EXPECT_EQ(problem({PeriodicKind::kMultitone, "100,30000", "smpte", "6.5:100", "16"}, 0, 48000),
            "a tone of 30000 Hz is not between 1 Hz and half the rate (24000 Hz)");
  EXPECT_EQ(problem({PeriodicKind::kMultitone, "100,30000", "smpte", "6.5:100", "16"}, 0, 96000),
            "");
  EXPECT_EQ(problem({PeriodicKind::kImd, "", "ccif", "6.5:100", "16"}, 0, 44100), "");
  EXPECT_EQ(problem({PeriodicKind::kImd, "", "19000:24000:1", "6.5:100", "16"}, 0, 48000),
            "a tone of 24000 Hz is not between 1 Hz and half the rate (24000 Hz)");
  EXPECT_EQ(problem({PeriodicKind::kBurst, "", "smpte", "0.001:0", "16"}, 24000, 48000),
            "a tone of 24000 Hz is not between 1 Hz and half the rate (24000 Hz)");
  EXPECT_EQ(problem({PeriodicKind::kBurst, "", "smpte", "0.01:0", "16"}, 1000, 48000),
            "the burst is shorter than two samples");
  EXPECT_EQ(problem({PeriodicKind::kMls, "", "smpte", "6.5:100", "9"}, 0, 48000),
            "'9' is not an order from 10 to 20");
  const PeriodOfTexts mls =
      ReadPeriodicTexts({PeriodicKind::kMls, "", "smpte", "6.5:100", "16"}, 0, 48000, 1.0L);
  EXPECT_EQ(mls.period.Values().size(), 65535U);
  const PeriodOfTexts multitone =
      ReadPeriodicTexts({PeriodicKind::kMultitone, "", "smpte", "6.5:100", "16"}, 0, 48000, 0.5L);
  EXPECT_EQ(multitone.period.Values().size(), 48000U);
  EXPECT_NE(multitone.period.Refinement(), nullptr);
  EXPECT_EQ(multitone.description.rfind("crest factor is ", 0), 0U) << multitone.description;
}

}  // namespace
}  // namespace sonavel
