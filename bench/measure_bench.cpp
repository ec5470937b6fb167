// What `sonavel-cli measure` adds to the signal's own duration: the whole
// program, run as users run it, from a null sink of a private sound server
// to its monitor, for a 3 s 1 kHz tone and a 3 s logarithmic sweep from 20 Hz
// to 20 kHz. Run it as is; it starts and stops its own server.
//
// Counters:
//   added_ms  the program's wall-clock time, from its start to its exit,
//             less the signal's 3 s (goal: at most 100 ms; on a quiet
//             machine about 60 ms or less)
//
// Each run is one measurement of a few seconds, repeated; the median counts.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/pulse_server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSignalSeconds = 3;

// The seconds the program took from its start to its exit; -1 when it failed.
double ProgramSeconds(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Measure(benchmark::State& state, const std::vector<std::string>& signal) {
  std::vector<std::string> command = {
      SONAVEL_CLI, "measure", "-D", "Sonavel Test Output A", "--input", "sonavel_test_a.monitor"};
  command.insert(command.end(), signal.begin(), signal.end());
  for (auto _ : state) {
    const double seconds = ProgramSeconds(command);
    if (seconds < 0) {
      state.SkipWithError("sonavel-cli measure failed");
      return;
    }
    state.SetIterationTime(seconds);
    state.counters["added_ms"] = 1000 * (seconds - kSignalSeconds);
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
