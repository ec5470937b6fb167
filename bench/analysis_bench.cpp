// The time `sonavel-cli analyze` takes on a recording of 10 minutes at 48 kHz,
// stereo, 24 bits (a 997 Hz tone with dither, made by sox beforehand), beside
// `sox FILE -n stats` on the same file.
//
// Counters:
//   cpu_s  processor seconds (user and system) on one core, this process's
//          for AnalyzeFile, the child's for the programs (goal for
//          `sonavel-cli analyze`: at most 1 s)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/analyze_file.h"

extern char** environ;

namespace {

// Processor seconds of one child process; -1 when it fails.
double ChildSeconds(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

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
