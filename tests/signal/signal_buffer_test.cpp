#include "signal/signal_buffer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>

#include "signal/error.h"
#include "tests/support/error_message.h"

namespace sonavel {
namespace {

TEST(SignalBuffer, NeverGrowsPastItsLimitAndKeepsWhatItHas) {
  SignalBuffer buffer(5);
  buffer.Extend(4)[3] = 7;
  EXPECT_EQ(test::ErrorMessageOf([&] { buffer.Extend(2); }), kOutOfMemoryExpandingStream);
  ASSERT_EQ(buffer.Size(), 4U);
  EXPECT_EQ(buffer.Data()[3], 7);
  buffer.Extend(1)[0] = 9;  // exactly up to the limit
  ASSERT_EQ(buffer.Size(), 5U);
  EXPECT_EQ(buffer.Data()[4], 9);
  EXPECT_THROW(buffer.Extend(1), Error);
  EXPECT_NO_THROW(buffer.Extend(0));
  EXPECT_EQ(buffer.Size(), 5U);
}

TEST(SignalBuffer, TheDefaultLimitIsA32BitSignedSize) {
  EXPECT_EQ(SignalBuffer::kMaxSize, 2147483647U);
  SignalBuffer buffer;
  buffer.Extend(2);
  EXPECT_EQ(test::ErrorMessageOf([&] { buffer.Extend(SignalBuffer::kMaxSize - 1); }),
            kOutOfMemoryExpandingStream);
  EXPECT_EQ(buffer.Size(), 2U);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers reserve address space of their own, so an address-space limit
// only says something in the plain build.
// Runs in the death test's child: exits 0 when a refused growth became the
// stream's own error and the content stayed.
void ExtendBeyondTheAddressSpace() {
  rlimit limit{512L << 20, 512L << 20};
  setrlimit(RLIMIT_AS, &limit);
  SignalBuffer buffer;
  buffer.Extend(2)[0] = 7;
  const bool right =
      test::ErrorMessageOf([&] { buffer.Extend(1L << 30); }) == kOutOfMemoryExpandingStream;
  std::exit(right && buffer.Size() == 2 && buffer.Data()[0] == 7 ? 0 : 1);
}

TEST(SignalBufferDeathTest, MemoryThatCannotBeHadBecomesTheStreamError) {
  EXPECT_EXIT(ExtendBeyondTheAddressSpace(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace sonavel
