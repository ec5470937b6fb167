// How soon `sonavel-cli` ends after the last sample of a single play: the
// program, run as users run it, plays a one-second triangular tone on a null
// sink of a private sound server while this process records the sink's
// monitor. Run it as is; it starts and stops its own server.
//
// Counters:
//   late_ms  from the arrival of the recording's last sounding sample to the
//            program's exit (goal: at most 150 ms)
//
// Each run is one measurement of about a second, repeated; the median counts.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>

#include "tests/support/command.h"
#include "tests/support/monitor_recorder.h"
#include "tests/support/pulse_server.h"
#include "tests/support/samples.h"

namespace {

using Clock = std::chrono::steady_clock;

sonavel::test::PulseServer* server = nullptr;

void PlaysOnce(benchmark::State& state) {
  for (auto _ : state) {
    sonavel::test::MonitorRecorder recorder(*server, server->DefaultSink().name);
    sonavel::test::Command cli({SONAVEL_CLI, "-w", "triangular", "-f", "441", "-l", "-6"});
    const sonavel::test::CommandOutput run = cli.Finish();
    const Clock::time_point ended = Clock::now();
    // The monitor's last piece may come a moment after the exit.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::optional<std::size_t> last = sonavel::test::LastSound(recorder.Recorded());
    if (run.exitCode != 0 || !last) {
      state.SkipWithError("sonavel-cli played nothing");
      return;
    }
    const double late = std::chrono::duration<double>(ended - recorder.ArrivalOf(*last)).count();
    state.SetIterationTime(late);
    state.counters["late_ms"] = 1000 * late;
  }
}

BENCHMARK(PlaysOnce)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    // Its default sink: "Sonavel Test Output B", 44100 Hz 16-bit mono.
    sonavel::test::PulseServer privateServer;
    server = &privateServer;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
