/*
 * Checks that LoopingReader hands out a buffer a set number of times in a row, whatever the size
 * of the reads. ReadAll drains a reader until it is finished, and the result is compared with the
 * passes laid end to end; an empty buffer and a huge pass count are checked apart.
 */
#include "audio/looping_reader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace sonavel {
namespace {

// Reads everything in pieces of `piece` bytes.
std::vector<std::uint8_t> ReadAll(LoopingReader& reader, std::size_t piece) {
  std::vector<std::uint8_t> all;
  std::vector<std::uint8_t> buffer(piece);
  while (!reader.Finished()) {
    const std::size_t got = reader.Read(buffer.data(), piece);
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    // Only the last read may fall short; when the piece divides the total, none does.
    if (got < piece) {
      EXPECT_TRUE(reader.Finished()) << "a short read before the end";
    }
  }
  return all;
}

TEST(LoopingReaderTest, PassesFollowEachOtherWithNothingLostOrRepeated) {
  std::vector<std::uint8_t> data(10);
  // Ten different values, so a lost or repeated byte shows up.
  std::iota(data.begin(), data.end(), 1);
  // Pieces smaller than, equal to, not dividing, and larger than the buffer.
  for (std::size_t piece : {1u, 3u, 4u, 10u, 7u, 25u, 64u}) {
    for (std::uint64_t passes : {1u, 2u, 3u, 5u}) {
      LoopingReader reader(data.data(), data.size(), passes);
      std::vector<std::uint8_t> expected;
      for (std::uint64_t i = 0; i < passes; ++i)
        expected.insert(expected.end(), data.begin(), data.end());
      EXPECT_EQ(ReadAll(reader, piece), expected) << "piece " << piece << ", passes " << passes;
      EXPECT_EQ(reader.Read(data.data(), 1), 0u) << "read after the last pass";
    }
  }
}

TEST(LoopingReaderTest, EmptyBufferIsFinishedAtOnce) {
  std::uint8_t byte = 0;
  // With no bytes to give, the pass count must not matter, or a loop waiting for the end would
  // never finish.
  LoopingReader reader(&byte, 0, 0xFFFFFFFFu);
  EXPECT_TRUE(reader.Finished());
  EXPECT_EQ(reader.Read(&byte, 1), 0u);
}

TEST(LoopingReaderTest, EndlessLoopKeepsGoing) {
  const std::uint8_t data[] = {1, 2, 3};
  LoopingReader reader(data, sizeof data, 0xFFFFFFFFu);
  // One byte more than 1000 passes: the last byte is the first of a new pass, 1, and the one
  // before it ends the old pass, 3.
  std::vector<std::uint8_t> out(3 * 1000 + 1);
  EXPECT_EQ(reader.Read(out.data(), out.size()), out.size());
  EXPECT_FALSE(reader.Finished());
  EXPECT_EQ(out.back(), 1);
  EXPECT_EQ(out[out.size() - 2], 3);
}

}  // namespace
}  // namespace sonavel
