// The program's synthesis on its worker thread: the signal's own bytes, its
// errors, and the test-only hold that keeps it halfway.

#include "control/worker_synthesis.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "signal/error.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "tests/support/test_directory.h"
#include "tests/support/wait.h"

namespace sonavel::test {
namespace {

std::vector<std::uint8_t> Bytes(const SignalBuffer& buffer) {
  return {buffer.Data(), buffer.Data() + buffer.Size()};
}

const SignalDefinition kSweep{SourceOf(Waveform::kTriangular, 100, 10000), 3 * 44100, GainOf(-3)};

class WorkerSynthesisTest : public InTestDirectory {
 protected:
  void TearDown() override {
    unsetenv(kHoldSynthesisVariable);
    InTestDirectory::TearDown();
  }
  // Holds every synthesis from now on, until Release.
  void Hold() {
    std::ofstream(hold_()).put('h');
    setenv(kHoldSynthesisVariable, hold_().c_str(), 1);
  }
  void Release() { std::filesystem::remove(hold_()); }
  std::string hold_() const { return (dir_ / "hold").string(); }

  WorkerSynthesis runner_;
};

TEST_F(WorkerSynthesisTest, ComputesTheSignalsOwnBytesAndItsErrors) {
  SignalBuffer expected;
  GenerateSignal(kSweep, expected);
  SignalBuffer buffer;
  {
    const auto synthesis = runner_.Start(kSweep, buffer);
    ASSERT_TRUE(
        synthesis->WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)));
    synthesis->Result();
    EXPECT_EQ(synthesis->SamplesDone(), kSweep.SampleCount);
  }
  EXPECT_EQ(Bytes(buffer), Bytes(expected));

  // White noise at full scale would clip: the error comes with the result.
  SignalBuffer noise;
  const auto synthesis =
      runner_.Start({SourceOf(Waveform::kWhiteNoise, 0, 0), 44100, GainOf(0)}, noise);
  ASSERT_TRUE(synthesis->WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)));
  EXPECT_THROW(synthesis->Result(), Error);
}

TEST_F(WorkerSynthesisTest, AHeldSynthesisStopsHalfwayUntilReleased) {
  Hold();
  SignalBuffer buffer;
  const auto synthesis = runner_.Start(kSweep, buffer);
  ASSERT_TRUE(PollUntil([&] { return synthesis->SamplesDone() == kSweep.SampleCount / 2; }))
      << "the first half never came";
  EXPECT_FALSE(synthesis->Finished()) << "the hold let it end";
  EXPECT_EQ(synthesis->SamplesDone(), kSweep.SampleCount / 2);

  Release();
  ASSERT_TRUE(synthesis->WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)));
  synthesis->Result();
  SignalBuffer expected;
  GenerateSignal(kSweep, expected);
  EXPECT_EQ(Bytes(buffer), Bytes(expected)) << "the two stretches are not the signal";
}

TEST_F(WorkerSynthesisTest, ACancelEndsAHeldSynthesis) {
  Hold();
  SignalBuffer buffer;
  const auto synthesis = runner_.Start(kSweep, buffer);
  ASSERT_TRUE(PollUntil([&] { return synthesis->SamplesDone() == kSweep.SampleCount / 2; }));
  synthesis->Cancel();
  ASSERT_TRUE(synthesis->WaitFor(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)))
      << "a cancel did not end the hold";
  EXPECT_NO_THROW(synthesis->Result());
  EXPECT_LT(buffer.Size(), 2u * kSweep.SampleCount);
}

// Let go while held (a window destroyed during its synthesis), the
// synthesis is cancelled and waited for.
TEST_F(WorkerSynthesisTest, LettingGoOfAHeldSynthesisEndsIt) {
  Hold();
  SignalBuffer buffer;
  auto synthesis = runner_.Start(kSweep, buffer);
  ASSERT_TRUE(PollUntil([&] { return synthesis->SamplesDone() == kSweep.SampleCount / 2; }));
  synthesis.reset();
  EXPECT_TRUE(std::filesystem::exists(hold_()));
}

}  // namespace
}  // namespace sonavel::test
