// What `sonavel-cli measure` adds to the signal's own duration: the whole
// program, run as users run it, from a null sink of a private sound server
// to its monitor, for a 3 s 1 kHz tone and a 3 s logarithmic sweep from 20 Hz
// to 20 kHz. Run it as is; it starts and stops its own server.
//
// Counters:
//   added_ms  the program's wall-clock time, from its start to its exit,
//             less the signal's 3 s (goal: at most 250 ms; on a quiet
//             machine about 160 ms, 50 ms of them the silence played ahead
//             of the signal)
//
// Each run is one measurement of a few seconds, repeated; the median counts.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "tests/support/pulse_server.h"

namespace {

constexpr double kSignalSeconds = 3;

void Measure(benchmark::State& state, const std::vector<std::string>& signal) {
  std::vector<std::string> command = {
      SONAVEL_CLI, "measure", "-D", "Sonavel Test Output A", "--input", "sonavel_test_a.monitor"};
  command.insert(command.end(), signal.begin(), signal.end());
  for (auto _ : state) {
    const std::optional<sonavel::bench::ChildTimes> times = sonavel::bench::RunChild(command, true);
    if (!times) {
      state.SkipWithError("sonavel-cli measure failed");
      return;
    }
    state.SetIterationTime(times->wallSeconds);
    state.counters["added_ms"] = 1000 * (times->wallSeconds - kSignalSeconds);
  }
}

void Tone(benchmark::State& state) {
  Measure(state, {"-f", "1000", "-d", "3"});
}

void Sweep(benchmark::State& state) {
  Measure(state, {"-s", "20:20000", "--log", "-d", "3"});
}

benchmark::internal::Benchmark* Repeated(benchmark::internal::Benchmark* bench) {
  return bench->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
      benchmark::kMillisecond);
}

BENCHMARK(Tone)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(Sweep)->Apply([](auto* b) { Repeated(b); });

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    // Its sinks: "Sonavel Test Output A" and B, 44100 Hz 16-bit mono.
    sonavel::test::PulseServer privateServer;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
