#pragma once

// The program's synthesis: GenerateSignal on a worker thread that rounds like
// the thread that started it, showing its progress and stopping when
// cancelled.
//
// For tests of the whole program a synthesis can be held: while the file
// that the environment variable SONAVEL_TEST_HOLD_SYNTHESIS names exists,
// every synthesis stops halfway (a cancel still ends it), so a test sees a
// synthesis under way for as long as it needs, on any machine. Without the
// variable nothing is held.

#include "control/synthesis_runner.h"

namespace sonavel {

inline constexpr const char* kHoldSynthesisVariable = "SONAVEL_TEST_HOLD_SYNTHESIS";

class WorkerSynthesis : public SynthesisRunner {
 public:
  std::unique_ptr<RunningSynthesis> Start(const SignalDefinition& parameters,
                                          SignalBuffer& buffer) override;
};

}  // namespace sonavel
