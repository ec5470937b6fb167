// The time `sonavel-cli analyze` takes on a recording of 10 minutes at 48 kHz,
// stereo, 24 bits (a 997 Hz tone with dither, made by sox beforehand), beside
// `sox FILE -n stats` on the same file.
//
// And `sonavel-cli analyze --response` on a recording of the same length of
// a 10-second sweep (48 kHz, 24 bits, 30 s in), deconvolved in pieces.
//
// Counters:
//   cpu_s    processor seconds (user and system) on one core, this process's
//            for AnalyzeFile, the child's for the programs
//   of_sox   AnalyzeBesideSox: `sonavel-cli analyze`'s processor seconds over
//            `sox FILE -n stats`'s, the two run in turn on the same file
//            (goal: at most 1)
//   peak_mb  the program's largest resident set, in MiB (goal for
//            `analyze --response`: at most 256, for any length)

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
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

// The sweep and its recording, made once and removed at exit.
const std::pair<std::string, std::string>& SweepRecording() {
  static const std::pair<std::string, std::string> paths = [] {
    const auto name = [](const char* what) {
      return (std::filesystem::temp_directory_path() /
              ("sonavel-analysis-bench-" + std::to_string(getpid()) + "-" + what + ".wav"))
          .string();
    };
    const std::string sweep = name("sweep"), recording = name("recording");
    if (ChildSeconds({SONAVEL_CLI, "-s", "20:20000", "--log", "-d", "10", "-r", "48000", "-b", "24",
                      "-l", "-6", "-o", sweep}) < 0 ||
        ChildSeconds({"sox", sweep, "-c", "2", recording, "pad", "30", "560"}) < 0) {
      std::fprintf(stderr, "the sweep's recording could not be made\n");
      std::exit(1);
    }
    std::atexit([] {
      std::filesystem::remove(SweepRecording().first);
      std::filesystem::remove(SweepRecording().second);
    });
    return std::pair{sweep, recording};
  }();
  return paths;
}

void Program(benchmark::State& state, const std::vector<std::string>& command) {
  double total = 0, peak = 0;
  for (auto _ : state) {
    const std::optional<sonavel::bench::ChildTimes> times = sonavel::bench::RunChild(command);
    if (!times) {
      state.SkipWithError("the program failed");
      return;
    }
    state.SetIterationTime(times->cpuSeconds);
    total += times->cpuSeconds;
    peak = std::max(peak, times->peakMegabytes);
  }
  state.counters["cpu_s"] = total / static_cast<double>(state.iterations());
  state.counters["peak_mb"] = peak;
}

void SonavelAnalyze(benchmark::State& state) {
  Program(state, {SONAVEL_CLI, "analyze", Recording()});
}

void SonavelAnalyzeResponse(benchmark::State& state) {
  const auto& [sweep, recording] = SweepRecording();
  Program(state, {SONAVEL_CLI, "analyze", "--response", sweep, recording});
}

void SoxStats(benchmark::State& state) {
  Program(state, {"sox", Recording(), "-n", "stats"});
}

// The two in turn, so that both see the same machine.
void AnalyzeBesideSox(benchmark::State& state) {
  double ours = 0, sox = 0;
  for (auto _ : state) {
    const auto theirs = sonavel::bench::RunChild({"sox", Recording(), "-n", "stats"});
    const auto mine = sonavel::bench::RunChild({SONAVEL_CLI, "analyze", Recording()});
    if (!theirs || !mine) {
      state.SkipWithError("a program failed");
      return;
    }
    state.SetIterationTime(mine->cpuSeconds);
    ours += mine->cpuSeconds;
    sox += theirs->cpuSeconds;
  }
  state.counters["cpu_s"] = ours / static_cast<double>(state.iterations());
  state.counters["of_sox"] = ours / sox;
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
BENCHMARK(SonavelAnalyzeResponse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SoxStats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AnalyzeBesideSox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AnalyzeFileInProcess)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
