#pragma once

// A synthesis for the generator's rules that the test runs step by step on
// its own thread, on a virtual clock: by default each one computes its whole
// signal as it starts; held, it waits (advancing the clock by each wait, as
// a real wait would take that long) until the test says how far it got or
// releases it.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "control/clock.h"
#include "control/synthesis_runner.h"
#include "signal/generate_signal.h"

namespace sonavel::test {

class VirtualClock : public Clock {
 public:
  time_point Now() const override { return now_; }
  void Advance(std::chrono::milliseconds time) { now_ += time; }

 private:
  time_point now_{};
};

class StepSynthesis : public SynthesisRunner {
 public:
  explicit StepSynthesis(VirtualClock& clock) : clock_(clock) {}

  // From now on, each synthesis started waits for Release.
  bool hold = false;
  int started = 0;
  int cancels = 0;

  // The held synthesis: the samples it says it has done, and its end, with
  // the whole signal computed.
  void SetDone(std::int64_t samples) { current_->done = samples; }
  void Release() { current_->Compute(); }
  bool Running() const { return current_ && !current_->ended; }

  std::unique_ptr<RunningSynthesis> Start(const SignalDefinition& parameters,
                                          SignalBuffer& buffer) override {
    ++started;
    auto synthesis = std::make_unique<Step>(*this, parameters, buffer);
    current_ = synthesis.get();
    if (!hold) synthesis->Compute();
    return synthesis;
  }

 private:
  struct Step : RunningSynthesis {
    Step(StepSynthesis& runner, const SignalDefinition& parameters, SignalBuffer& buffer)
        : runner(runner), parameters(parameters), buffer(buffer) {}
    // As the program's: one still under way is cancelled.
    ~Step() override {
      if (!ended) Cancel();
      if (runner.current_ == this) runner.current_ = nullptr;
    }
    void Compute() {
      try {
        GenerateSignal(parameters, buffer);
      } catch (...) {
        error = std::current_exception();
      }
      done = parameters.SampleCount;
      ended = true;
    }
    bool WaitFor(std::chrono::milliseconds time) override {
      if (!ended) runner.clock_.Advance(time);
      return ended;
    }
    std::int64_t SamplesDone() const override { return done; }
    // A cancelled synthesis ends at once, appending nothing.
    void Cancel() override {
      ++runner.cancels;
      ended = true;
    }
    void Result() override {
      if (error) std::rethrow_exception(error);
    }

    StepSynthesis& runner;
    const SignalDefinition parameters;
    SignalBuffer& buffer;
    std::int64_t done = 0;
    bool ended = false;
    std::exception_ptr error;
  };

  VirtualClock& clock_;
  Step* current_ = nullptr;
};

}  // namespace sonavel::test
