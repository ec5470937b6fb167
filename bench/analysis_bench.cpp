// The time `sonavel-cli analyze` takes on a recording of 10 minutes at 48 kHz,
// stereo, 24 bits (a 997 Hz tone with dither, made by sox beforehand), beside
// `sox FILE -n stats` on the same file.
//
// Counters:
//   cpu_s  processor seconds (user and system) on one core, this process's
//          for AnalyzeFile, the child's for the programs (goal for
//          `sonavel-cli analyze`: at most 1 s)

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/analyze_file.h"
#include "bench/child_process.h"

namespace {

using sonavel::bench::ChildSeconds;
using sonavel::bench::ProcessSeconds;

// The recording, made once and removed at exit.
const std::string& Recording() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("sonavel-analysis-bench-" + std::to_string(getpid()) + ".wav"))
                                 .string();
    if (ChildSeconds({"sox", "-n", "-r", "48000", "-b", "24", "-c", "2", file, "synth", "600",
                      "sine", "997", "gain", "-6"}) < 0) {
      std::fprintf(stderr, "sox could not make the recording\n");
      std::exit(1);
    }
    std::atexit([] { std::filesystem::remove(Recording()); });
    return file;
  }();
  return path;
}

void Program(benchmark::State& state, const std::vector<std::string>& command) {
  double total = 0;
  for (auto _ : state) {
    const double seconds = ChildSeconds(command);
    if (seconds < 0) {
      state.SkipWithError("the program failed");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["cpu_s"] = total / static_cast<double>(state.iterations());
}

void SonavelAnalyze(benchmark::State& state) {
  Program(state, {SONAVEL_CLI, "analyze", Recording()});
}

void SoxStats(benchmark::State& state) {
  Program(state, {"sox", Recording(), "-n", "stats"});
}

void AnalyzeFileInProcess(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const double start = ProcessSeconds();
    benchmark::DoNotOptimize(sonavel::analysis::AnalyzeFile(Recording(), std::nullopt));
    total += ProcessSeconds() - start;
  }
  state.counters["cpu_s"] = total / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(SonavelAnalyze)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SoxStats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AnalyzeFileInProcess)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
