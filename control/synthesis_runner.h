#pragma once

// How the generator's rules have a signal computed: started, looked at while
// it runs, cancelled, and its result taken. WorkerSynthesis
// (worker_synthesis.h) computes on a thread of its own; a test may compute
// in any order it likes.

#include <chrono>
#include <cstdint>
#include <memory>

#include "signal/signal_buffer.h"
#include "signal/signal_definition.h"

namespace sonavel {

class RunningSynthesis {
 public:
  // Cancels a synthesis still under way and waits for its end.
  virtual ~RunningSynthesis() = default;
  // Waits `time` at most (blocking the caller) for the end; true once ended.
  virtual bool WaitFor(std::chrono::milliseconds time) = 0;
  // True once ended; never waits.
  bool Finished() { return WaitFor(std::chrono::milliseconds(0)); }
  // The samples computed so far.
  virtual std::int64_t SamplesDone() const = 0;
  // Asks the synthesis to stop; it ends soon after, appending nothing more.
  virtual void Cancel() = 0;
  // Once ended: rethrows the synthesis's error, if any.
  virtual void Result() = 0;
};

class SynthesisRunner {
 public:
  virtual ~SynthesisRunner() = default;
  // Starts GenerateSignal(parameters, buffer); the buffer is not touched by
  // the caller until the synthesis has ended.
  virtual std::unique_ptr<RunningSynthesis> Start(const SignalDefinition& parameters,
                                                  SignalBuffer& buffer) = 0;
};

}  // namespace sonavel
