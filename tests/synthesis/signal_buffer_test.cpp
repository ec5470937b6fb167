#include "synthesis/signal_buffer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "synthesis/error.h"

namespace sonavel {
namespace {

TEST(SignalBuffer, StoresSamplesLowByteFirst) {
  SignalBuffer buffer;
  buffer.AppendSample(-32767);
  buffer.AppendSample(4653);
  buffer.AppendSample(65380);  // only bits 0-15 are kept
  ASSERT_EQ(buffer.Size(), 6U);
  const std::uint8_t expected[] = {0x01, 0x80, 0x2D, 0x12, 0x64, 0xFF};
  EXPECT_EQ(std::memcmp(buffer.Data(), expected, 6), 0);
}

TEST(SignalBuffer, NeverGrowsPastItsLimitAndKeepsWhatItHas) {
  SignalBuffer buffer(5);
  buffer.AppendSample(1);
  buffer.AppendSample(2);
  buffer.Append(3);
  try {
    buffer.Append(4);
    FAIL() << "grew past its limit";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Out of memory while expanding memory stream");
  }
  ASSERT_EQ(buffer.Size(), 5U);
  EXPECT_EQ(buffer.Data()[4], 3);
  EXPECT_THROW(buffer.Reserve(1), Error);
  EXPECT_NO_THROW(buffer.Reserve(0));
}

TEST(SignalBuffer, TheDefaultLimitIsA32BitSignedSize) {
  SignalBuffer buffer;
  EXPECT_EQ(buffer.MaxSize(), 2147483647U);
  EXPECT_THROW(buffer.Reserve(2147483648U), Error);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers reserve address space of their own, so an address-space limit
// only says something in the plain build.
// Runs in the death test's child: exits 0 when a refused growth became the
// stream's own error and the content stayed.
void ReserveBeyondTheAddressSpace() {
  rlimit limit{512L << 20, 512L << 20};
  setrlimit(RLIMIT_AS, &limit);
  SignalBuffer buffer;
  buffer.AppendSample(7);
  try {
    buffer.Reserve(1L << 30);
  } catch (const Error& e) {
    const bool right = std::strcmp(e.what(), "Out of memory while expanding memory stream") == 0;
    std::exit(right && buffer.Size() == 2 ? 0 : 1);
  }
  std::exit(2);
}

TEST(SignalBufferDeathTest, MemoryThatCannotBeHadBecomesTheStreamError) {
  EXPECT_EXIT(ReserveBeyondTheAddressSpace(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace sonavel
