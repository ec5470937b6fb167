// How soon the window's program answers what ends its sound, run as users
// run it: in a private X server (Xvfb) with real key events, on a private
// sound server. Run it as is; it starts and stops its own servers.
//
// Counters (each run is one measurement; the median counts):
//   close_ms  from the window manager's request to close the window while a
//             one-shot sweep plays to the end of the process (goal: within
//             one tick of the window's timer, 50 ms)
//   exit_ms   from File > Exit with a looped tone running to the end of the
//             process (goal: at most 200 ms)
//   told_ms   from the sound server's death while a tone loops to the error
//             box on the X server (goal: at most 200 ms)

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/window_probe.h"
#include "tests/app/x_server.h"
#include "tests/support/command.h"
#include "tests/support/monitor_recorder.h"
#include "tests/support/pulse_server.h"
#include "tests/support/samples.h"
#include "tests/support/scoped_environment.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sonavel::test::Command;
using sonavel::test::MonitorRecorder;

sonavel::test::XServer* x = nullptr;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The program's main window past its notice; empty when either never shows.
std::string MainWindow() {
  const std::string notice = x->WaitForWindow("sonavel", 60s);
  if (notice.empty()) return {};
  x->Keys(notice, {"Return"});
  return x->WaitForWindow("Sonavel", 30s);
}

bool Sounds(const MonitorRecorder& recorder) {
  return recorder.WaitUntil(
      [](const MonitorRecorder::Samples& got) {
        return sonavel::test::CountSound(got, 0, got.size()) > 0;
      },
      30s);
}

bool Ended(Command& program) {
  const std::optional<int> status = program.WaitFor(30s);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

void CloseDuringAOneShot(benchmark::State& state) {
  sonavel::test::PulseServer sound;
  for (auto _ : state) {
    MonitorRecorder recorder(sound, sound.DefaultSink().name);
    Command program({SONAVEL_PROGRAM}, Command::InBackground{});
    const std::string window = MainWindow();
    if (window.empty()) return state.SkipWithError("no main window");
    // Loop off on the Sweep page, back to On, and On: a 3 s sweep, once.
    x->Keys(window, {"Tab", "Tab", "Tab", "Tab", "Tab", "Right", "Tab", "Tab", "Tab", "Tab",
                     "space", "Tab", "Tab", "space"});
    if (!Sounds(recorder)) return state.SkipWithError("the sweep did not sound");
    sonavel::test::WindowProbe probe(window);
    const Clock::time_point asked = Clock::now();
    probe.RequestClose();
    if (!Ended(program)) return state.SkipWithError("the program did not end cleanly");
    const double ms = MillisecondsSince(asked);
    state.SetIterationTime(ms / 1000);
    state.counters["close_ms"] = ms;
  }
}

void ExitWithAToneRunning(benchmark::State& state) {
  sonavel::test::PulseServer sound;
  for (auto _ : state) {
    MonitorRecorder recorder(sound, sound.DefaultSink().name);
    Command program({SONAVEL_PROGRAM}, Command::InBackground{});
    const std::string window = MainWindow();
    if (window.empty()) return state.SkipWithError("no main window");
    x->Keys(window, {"space"});
    if (!Sounds(recorder)) return state.SkipWithError("the tone did not sound");
    x->Keys(window, {"alt+f"});
    const Clock::time_point closed = Clock::now();  // a bound: Exit follows
    x->Keys(window, {"e"});
    if (!Ended(program)) return state.SkipWithError("the program did not end cleanly");
    const double ms = MillisecondsSince(closed);
    state.SetIterationTime(ms / 1000);
    state.counters["exit_ms"] = ms;
  }
}

void ServerDeathToTheBox(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<sonavel::test::PulseServer> sound(std::in_place);
    MonitorRecorder recorder(*sound, sound->DefaultSink().name);
    Command program({SONAVEL_PROGRAM}, Command::InBackground{});
    const std::string window = MainWindow();
    if (window.empty()) return state.SkipWithError("no main window");
    x->Keys(window, {"space"});
    if (!Sounds(recorder)) return state.SkipWithError("the tone did not sound");
    const Clock::time_point killed = Clock::now();
    sound->Kill();
    // The box is the one window captioned with the application title.
    std::string box;
    while (box.empty() && Clock::now() - killed < 30s)
      box = sonavel::test::RunCommand(
                {"xdotool", "search", "--onlyvisible", "--name", "^Sonavel $"}, 20s)
                .out;
    if (box.empty()) return state.SkipWithError("no error box");
    const double ms = MillisecondsSince(killed);
    state.SetIterationTime(ms / 1000);
    state.counters["told_ms"] = ms;
    program.Kill();
  }
}

benchmark::internal::Benchmark* Repeated(benchmark::internal::Benchmark* bench) {
  return bench->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
      benchmark::kMillisecond);
}

BENCHMARK(CloseDuringAOneShot)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(ExitWithAToneRunning)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(ServerDeathToTheBox)->Apply([](auto* b) { Repeated(b); });

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    sonavel::test::ScopedEnvironment environment;
    environment.Set("QT_QPA_PLATFORM", "xcb");
    sonavel::test::XServer server;
    x = &server;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
