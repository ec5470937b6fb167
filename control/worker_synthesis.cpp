#include "control/worker_synthesis.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include "signal/generate_signal.h"
#include "signal/runtime_math.h"

namespace sonavel {
namespace {

using namespace std::chrono_literals;

// The file a synthesis is held halfway for while it exists; empty: none.
std::string HoldFile() {
  const char* path = std::getenv(kHoldSynthesisVariable);
  return path == nullptr ? std::string() : std::string(path);
}

class Worker : public RunningSynthesis {
 public:
  Worker(const SignalDefinition& parameters, SignalBuffer& buffer)
      : control_(x87::CurrentFloatingPointControl()),
        hold_(HoldFile()),
        result_(std::async(std::launch::async, [this, parameters, &buffer] {
          x87::LoadFloatingPointControl(control_);
          Compute(parameters, buffer);
        })) {}
  ~Worker() override {
    cancel_ = true;
    if (result_.valid()) result_.wait();
  }

  // Once the result is taken, the synthesis has ended.
  bool WaitFor(std::chrono::milliseconds time) override {
    return !result_.valid() || result_.wait_for(time) == std::future_status::ready;
  }
  std::int64_t SamplesDone() const override { return done_.load(); }
  void Cancel() override { cancel_ = true; }
  void Result() override {
    if (result_.valid()) result_.get();
  }

 private:
  void Compute(const SignalDefinition& parameters, SignalBuffer& buffer) {
    const SynthesisOptions options{SynthesisPath::kFastest, &done_, nullptr, &cancel_};
    if (hold_.empty() || parameters.SampleCount < 2) {
      GenerateSignal(parameters, buffer, options);
      return;
    }
    // The same samples in two stretches, held between them.
    const std::int64_t half = parameters.SampleCount / 2;
    GenerateSamples(parameters, 1, half, buffer, options);
    std::error_code unseen;
    while (!cancel_ && std::filesystem::exists(hold_, unseen)) std::this_thread::sleep_for(5ms);
    GenerateSamples(parameters, half + 1, parameters.SampleCount - half, buffer, options);
  }

  const x87::FloatingPointControl control_;
  const std::string hold_;
  std::atomic<std::int64_t> done_{0};
  std::atomic<bool> cancel_{false};
  // Last: the synthesis starts once everything above is ready.
  std::future<void> result_;
};

}  // namespace

std::unique_ptr<RunningSynthesis> WorkerSynthesis::Start(const SignalDefinition& parameters,
                                                         SignalBuffer& buffer) {
  return std::make_unique<Worker>(parameters, buffer);
}

}  // namespace sonavel
