// The window, sonavel-cli and pacat side by side on a private PipeWire with
// its pulse service, as users run them: the window in a private X server
// (Xvfb) pressed with real key events, the command line and pacat stopped
// with Ctrl+C (SIGINT). Run it through the script that starts PipeWire,
// which can force the graph's rate and step:
//   bash tests/audio/pipewire_smoke.sh build/bench/pipewire_rig
//   SONAVEL_PIPEWIRE_RATE=44100 SONAVEL_PIPEWIRE_QUANTUM=64 bash
//     tests/audio/pipewire_smoke.sh build/bench/pipewire_rig --benchmark_filter=DropOuts
// Every player plays a looped 1 kHz sine at 0 dB, 44100 Hz mono, which the
// sink's monitor is recorded as. Arguments: the player (0 the window, 1
// sonavel-cli, 2 pacat) and the CPU hogs spinning meanwhile (0 or 15).
//
// Counters:
//   off_ms        from the stop (the key's event sent, the signal sent) to the
//                 last sound on the monitor, in the monitor's samples: where
//                 the monitor was at the stop is read from when its pieces
//                 arrived, at their least delay, so what the recorder adds
//                 counts for all players alike (at most, for none)
//   step_percent  the largest step between samples in the last 10 ms before
//                 silence, in percent of full scale: the tone's own is 14.2;
//                 a cut steps by up to 200
//   dropouts_per_minute  breaks in the tone (a block lost, late or silent),
//                 found against the sine's own recurrence, per minute played
//                 (SONAVEL_RIG_SECONDS, 60 s unless set), as the pulse
//                 service's recorder of the monitor has them (PipeWire's own
//                 recorder writes its file in its step and drops blocks of
//                 its own on a busy machine); silent counts those of them
//                 that are a block of silence, as a step the graph missed
//                 leaves, rather than a jump, as a recorder that fell behind
//   hole_ms       after the pipewire daemon (service:0) or its pulse service
//                 (service:1) stalled for 1 s (SIGSTOP), the longest silence
//                 in the tone as PipeWire's own recorder has it; breaks
//                 counts its breaks

#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/x_server.h"
#include "tests/support/command.h"
#include "tests/support/cpu_hogs.h"
#include "tests/support/monitor_recorder.h"
#include "tests/support/samples.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/wav_reader.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sonavel::test::Command;
using sonavel::test::MonitorRecorder;

constexpr double kRate = 44100;
constexpr const char* kSink = "sonavel_smoke";
std::unique_ptr<sonavel::test::XServer> x;

std::string Directory() {
  return std::getenv("SONAVEL_SMOKE_DIR");
}

std::string Address() {
  return "unix:" + std::string(std::getenv("XDG_RUNTIME_DIR")) + "/pulse/native";
}

int Seconds() {
  const char* seconds = std::getenv("SONAVEL_RIG_SECONDS");
  return seconds ? std::max(5, std::atoi(seconds)) : 60;
}

// Two minutes of the tone, raw, for pacat.
std::string ToneFile() {
  static const std::string path = [] {
    const std::string file = Directory() + "/tone.raw";
    const sonavel::test::CommandOutput tone =
        sonavel::test::RunCommand({SONAVEL_CLI, "-f", "1000", "-l", "0", "-o", "-"});
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 300; ++i) out << tone.out;
    return file;
  }();
  return path;
}

// One player of the looped tone.
class Player {
 public:
  explicit Player(int kind) : kind_(kind) {}
  ~Player() {
    if (program_) program_->Kill();
  }

  // Starts the tone; false when it could not.
  bool Start() {
    switch (kind_) {
      case 0: {
        program_ = std::make_unique<Command>(std::vector<std::string>{SONAVEL_PROGRAM},
                                             Command::InBackground{});
        const std::string notice = x->WaitForWindow("sonavel", 60s);
        if (notice.empty()) return false;
        x->Keys(notice, {"Return"});
        window_ = x->WaitForWindow("Sonavel", 30s);
        if (window_.empty()) return false;
        x->Keys(window_, {"space"});  // On
        return true;
      }
      case 1:
        program_ = std::make_unique<Command>(
            std::vector<std::string>{SONAVEL_CLI, "-f", "1000", "-l", "0", "--loop"},
            Command::InBackground{});
        return true;
      default:
        program_ = std::make_unique<Command>(
            std::vector<std::string>{"pacat", "--raw", "--format=s16le", "--rate=44100",
                                     "--channels=1", ToneFile()},
            Command::InBackground{});
        return true;
    }
  }

  // Stops it as a user does; returns when the stop was sent.
  Clock::time_point Stop() {
    if (kind_ == 0) {
      // The button has the focus since On.
      sonavel::test::RunCommand({"xdotool", "key", "--delay", "0", "space"});
      return Clock::now();
    }
    kill(program_->Pid(), SIGINT);
    return Clock::now();
  }

 private:
  int kind_;
  std::unique_ptr<Command> program_;
  std::string window_;
};

// PipeWire's own recorder on the sink, in the graph: what it records goes on
// exactly where the graph does, across a stalled server.
class GraphRecording {
 public:
  GraphRecording()
      : path_(Directory() + "/graph.wav"),
        recorder_((std::filesystem::remove(path_),
                   std::vector<std::string>{"pw-record", "-P", "{ stream.capture.sink=true }",
                                            "--target", kSink, "--rate", "44100", "--channels", "1",
                                            "--format", "s16", path_}),
                  Command::InBackground{}) {
    WaitFor(Bytes() + 44100);
  }

  std::uintmax_t Bytes() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    return error ? std::uintmax_t{0} : size;
  }
  // Waits until the file holds `bytes` (at most ten minutes).
  void WaitFor(std::uintmax_t bytes) const {
    const auto until = Clock::now() + 10min;
    while (Bytes() < bytes && Clock::now() < until) std::this_thread::sleep_for(10ms);
  }
  // Ends the recording and reads it.
  MonitorRecorder::Samples Finish() {
    kill(recorder_.Pid(), SIGINT);
    recorder_.WaitFor(10s);
    const sonavel::test::WavReading wav = sonavel::test::ReadWithPythonWave(path_);
    return sonavel::test::SamplesOf(wav.frames.data(), wav.frames.size());
  }

 private:
  std::string path_;
  Command recorder_;
};

std::unique_ptr<sonavel::test::CpuHogs> Load(const benchmark::State& state) {
  if (state.range(1) == 0) return nullptr;
  return std::make_unique<sonavel::test::CpuHogs>(static_cast<int>(state.range(1)));
}

bool WaitForTone(const MonitorRecorder& recorder, std::size_t from, std::size_t samples) {
  return recorder.WaitUntil(
      [&](const MonitorRecorder::Samples& got) {
        return sonavel::test::CountSound(got, from, got.size()) > samples;
      },
      60s);
}

// Where the monitor was at `when`, in its samples: the pieces of the two
// seconds before `before` that arrived soonest after their last sample tell
// the monitor's clock.
double MonitorAt(const MonitorRecorder& recorder, std::size_t before, Clock::time_point when) {
  const std::size_t from = before > 88200 ? before - 88200 : 0;
  std::optional<Clock::time_point> origin;
  for (std::size_t i = from; i < before; i += 8) {
    const auto sampleTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(i + 1) / kRate));
    const Clock::time_point start = recorder.ArrivalOf(i) - sampleTime;
    if (!origin || start < *origin) origin = start;
  }
  return std::chrono::duration<double>(when - origin.value_or(when)).count() * kRate;
}

// Breaks in a 1 kHz sine over [begin, end): where x[n-1] + x[n+1] departs
// from 2 cos(w) x[n] by more than 1 % of full scale, breaks within 10 ms of
// each other counted once; and the longest run of near silence.
struct Breaks {
  int count = 0;
  int silent = 0;  // of them, those with 16 samples of near silence within 64 samples
  std::size_t longestQuiet = 0;
};
Breaks FindBreaks(const MonitorRecorder::Samples& got, std::size_t begin, std::size_t end) {
  const double twiceCos = 2 * std::cos(2 * M_PI * 1000 / kRate);
  Breaks breaks;
  std::size_t lastBreak = 0;
  bool any = false;
  std::size_t quiet = 0;
  for (std::size_t n = begin + 1; n + 1 < end; ++n) {
    const double residual = got[n - 1] + got[n + 1] - twiceCos * got[n];
    if (std::abs(residual) > 328 && (!any || n - lastBreak > 441)) {
      ++breaks.count;
      any = true;
      lastBreak = n;
      std::size_t run = 0, longest = 0;
      for (std::size_t k = n > begin + 64 ? n - 64 : begin; k < std::min(end, n + 64); ++k) {
        run = std::abs(got[k]) < 100 ? run + 1 : 0;
        longest = std::max(longest, run);
      }
      breaks.silent += longest >= 16 ? 1 : 0;
    } else if (std::abs(residual) > 328) {
      lastBreak = n;
    }
    quiet = std::abs(got[n]) < 100 ? quiet + 1 : 0;
    breaks.longestQuiet = std::max(breaks.longestQuiet, quiet);
  }
  return breaks;
}

void OffToSilence(benchmark::State& state) {
  MonitorRecorder recorder(Address(), kSink);
  const auto hogs = Load(state);
  for (auto _ : state) {
    Player player(static_cast<int>(state.range(0)));
    const std::size_t from = recorder.Count();
    if (!player.Start() || !WaitForTone(recorder, from, 44100))
      return state.SkipWithError("the tone did not sound");
    std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 50'000));
    const std::size_t before = recorder.Count();
    const Clock::time_point stopped = player.Stop();
    const double at = MonitorAt(recorder, before, stopped);
    // Quiet for half a second.
    recorder.WaitUntil(
        [&](const MonitorRecorder::Samples& got) {
          return got.size() > before + 22050 &&
                 sonavel::test::CountSound(got, got.size() - 22050, got.size()) == 0;
        },
        30s);
    const MonitorRecorder::Samples got = recorder.Recorded();
    const std::size_t last = *sonavel::test::LastSound(got);
    int step = 0;
    for (std::size_t i = last + 1 - 441; i <= last + 1; ++i)
      step = std::max(step, std::abs(got[i] - got[i - 1]));
    const double ms = 1000 * (static_cast<double>(last + 1) - at) / kRate;
    state.SetIterationTime(std::max(0.0, ms / 1000));
    state.counters["off_ms"] = ms;
    state.counters["step_percent"] = 100.0 * step / 32767;
  }
}

void DropOuts(benchmark::State& state) {
  const int seconds = Seconds();
  for (auto _ : state) {
    MonitorRecorder recorder(Address(), kSink);
    Player player(static_cast<int>(state.range(0)));
    const std::size_t from = recorder.Count();
    if (!player.Start() || !WaitForTone(recorder, from, 22050))
      return state.SkipWithError("the tone did not sound");
    const auto hogs = Load(state);
    const std::size_t begin = recorder.Count();
    recorder.WaitForCount(begin + static_cast<std::size_t>(seconds * kRate), 10min);
    const std::size_t end = recorder.Count();
    player.Stop();
    const Breaks breaks = FindBreaks(recorder.Recorded(), begin, end);
    const double minutes = static_cast<double>(end - begin) / kRate / 60;
    state.SetIterationTime(minutes * 60);
    state.counters["dropouts_per_minute"] = breaks.count / minutes;
    state.counters["dropouts"] = breaks.count;
    state.counters["silent"] = breaks.silent;
    state.counters["recorder_holes"] = static_cast<double>(recorder.Holes());
  }
}

// The daemon (state.range(1) 0) or its pulse service (1) stopped for a
// second while PipeWire's own recorder records the sink in the graph, so
// that the recording goes on exactly where the graph does.
void Stall(benchmark::State& state) {
  const char* const stalled = state.range(1) == 0 ? "/pipewire.pid" : "/pipewire-pulse.pid";
  pid_t server = 0;
  std::ifstream(Directory() + stalled) >> server;
  for (auto _ : state) {
    GraphRecording recording;
    Player player(static_cast<int>(state.range(0)));
    if (!player.Start()) return state.SkipWithError("the tone did not start");
    recording.WaitFor(recording.Bytes() + 3 * 88200);
    kill(server, SIGSTOP);
    std::this_thread::sleep_for(1s);
    kill(server, SIGCONT);
    recording.WaitFor(recording.Bytes() + 3 * 88200);
    const MonitorRecorder::Samples got = recording.Finish();
    player.Stop();
    // From a second into the tone to a second before the recording ends.
    const std::size_t first = sonavel::test::FirstSound(got).value_or(got.size());
    if (first + 88200 > got.size()) return state.SkipWithError("the tone was not recorded");
    const Breaks breaks = FindBreaks(got, first + 44100, got.size() - 44100);
    const double ms = 1000.0 * static_cast<double>(breaks.longestQuiet) / kRate;
    state.SetIterationTime(ms / 1000);
    state.counters["hole_ms"] = ms;
    state.counters["breaks"] = breaks.count;
  }
}

void Players(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"player", "hogs"});
  for (int hogs : {0, 15})
    for (int player : {0, 1, 2}) bench->Args({player, hogs});
}

BENCHMARK(OffToSilence)
    ->Apply(Players)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                          return *std::max_element(v.begin(), v.end());
                        })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DropOuts)->Apply(Players)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Stall)
    ->ArgNames({"player", "service"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!std::getenv("SONAVEL_SMOKE_DIR")) {
    std::fprintf(stderr, "pipewire_rig: run it through tests/audio/pipewire_smoke.sh\n");
    return 1;
  }
  try {
    sonavel::test::ScopedEnvironment environment;
    environment.Set("QT_QPA_PLATFORM", "xcb");
    x = std::make_unique<sonavel::test::XServer>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    x.reset();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pipewire_rig: %s\n", e.what());
    return 1;
  }
  return 0;
}
