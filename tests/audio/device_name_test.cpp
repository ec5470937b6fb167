#include "audio/device_name.h"

#include <gtest/gtest.h>

namespace sonavel {
namespace {

struct Cut {
  const char* name;
  std::size_t maxBytes;
  const char* expected;
};

class CutAtCharacterTest : public ::testing::TestWithParam<Cut> {};

TEST_P(CutAtCharacterTest, KeepsWholeCharactersWithinTheLimit) {
  const Cut& cut = GetParam();
  EXPECT_EQ(CutAtCharacter(cut.name, cut.maxBytes), cut.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CutAtCharacterTest,
    ::testing::Values(
        Cut{"Speakers", 31, "Speakers"},                                                // fits
        Cut{"", 31, ""},                                                                // empty
        Cut{"0123456789012345678901234567890", 31, "0123456789012345678901234567890"},  // exactly
        Cut{"0123456789012345678901234567890123", 31, "0123456789012345678901234567890"},
        Cut{"abc\xC3\xA9z", 4, "abc"},          // 2-byte é would be split after its lead byte
        Cut{"abc\xC3\xA9z", 5, "abc\xC3\xA9"},  // é ends exactly at the limit
        Cut{"ab\xE2\x80\x94z", 3, "ab"},        // 3-byte dash: cut after its lead byte
        Cut{"ab\xE2\x80\x94z", 4, "ab"},        // ... or inside it
        Cut{"ab\xE2\x80\x94z", 5, "ab\xE2\x80\x94"},
        Cut{"a\xF0\x9F\x94\x8A!", 4, "a"},  // 4-byte speaker symbol
        Cut{"a\xF0\x9F\x94\x8A!", 5, "a\xF0\x9F\x94\x8A"}),
    [](const ::testing::TestParamInfo<Cut>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace sonavel
