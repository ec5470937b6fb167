// Wave output on a private sound server: how soon a tone starts and stops at
// the sink, how cleanly a stop ends it, how soon a one-shot tone is done,
// whether a looped tone drops out, and what the program spends while a tone
// loops. Run it as is; it starts and stops its own server. Run by
// tests/audio/pipewire_smoke.sh it measures on that script's private PipeWire
// instead, through its pulse service, on its null sink at 48 kHz (so a
// 44100 Hz tone is resampled): e.g.
//   bash tests/audio/pipewire_smoke.sh build/bench/audio_bench --benchmark_filter=Stop
// The stop and
// drop-out measurements run on a quiet machine (load:0) and with two
// processes spinning on the CPU (load:2), as users' machines are busy.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/wave_output.h"
#include "signal/generate_signal.h"
#include "tests/support/cpu_hogs.h"
#include "tests/support/pulse_server.h"
#include "tests/support/samples.h"

namespace sonavel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::MonitorRecorder;

// The server measured on and the sink whose monitor is recorded.
struct Target {
  std::string address;
  std::string sink;
};
Target target;

SignalBuffer Tone() {
  SignalBuffer buffer;
  GenerateSignal({SourceOf(Waveform::kSine, 1000, 1000), 44100, 0.5L},
                 buffer);  // one second of 1 kHz
  return buffer;
}

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double CpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Waits until the recording from `from` on holds `silence` samples of silence
// in a row, so that every run starts from quiet.
void WaitForQuiet(const MonitorRecorder& recorder, std::size_t silence) {
  const std::size_t from = recorder.Count();
  recorder.WaitUntil(
      [&](const MonitorRecorder::Samples& got) {
        if (got.size() < from + silence) return false;
        return test::CountSound(got, got.size() - silence, got.size()) == 0;
      },
      10s);
}

// PlayBuffer to the first sample of the tone at the sink's monitor. A user's
// click is not in step with the sink, which takes in new sound once per render
// block (a null sink cannot rewind): each run starts at a random point of that
// cycle, and "max" shows the worst phase.
void StartLatency(benchmark::State& state) {
  const SignalBuffer tone = Tone();
  MonitorRecorder recorder(target.address, target.sink);
  // Each repetition calls this anew: the generator lives on across them.
  static std::mt19937 random(20);
  std::uniform_int_distribution<int> phase(0, 100'000);
  for (auto _ : state) {
    WaitForQuiet(recorder, 4410);
    std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
    const std::size_t from = recorder.Count();
    const Clock::time_point played = Clock::now();
    PlayBuffer(-1, tone, true);
    std::size_t first = 0;
    const bool sounded = recorder.WaitUntil(
        [&](const MonitorRecorder::Samples& got) {
          const auto at = test::FirstSound(std::span(got).subspan(from));
          if (at) first = from + *at;
          return at.has_value();
        },
        10s);
    StopDevice();
    if (!sounded) {
      state.SkipWithError("the tone never reached the sink");
      break;
    }
    state.SetIterationTime(std::max(0.0, Seconds(recorder.ArrivalOf(first) - played)));
  }
}

// A stop of a looped tone as the sink's monitor heard it.
struct Stop {
  std::size_t atStop;            // recorded samples when StopDevice was called
  Clock::time_point stopped;     // when it was called
  MonitorRecorder::Samples got;  // the recording, once quiet again
  std::size_t last;              // its last sounding sample
};

// Plays `tone` looped until 0.1 s of it has reached the sink, waits `delay`,
// stops it and waits for quiet; nothing when the tone never sounded.
std::optional<Stop> PlayThenStop(MonitorRecorder& recorder, const SignalBuffer& tone,
                                 std::chrono::microseconds delay) {
  WaitForQuiet(recorder, 4410);
  const std::size_t from = recorder.Count();
  PlayBuffer(-1, tone, true);
  const bool sounding = recorder.WaitUntil(
      [&](const MonitorRecorder::Samples& got) {
        return test::CountSound(got, from, got.size()) > 4410;
      },
      10s);
  std::this_thread::sleep_for(delay);
  const std::size_t atStop = recorder.Count();
  const Clock::time_point stopped = Clock::now();
  StopDevice();
  if (!sounding) return std::nullopt;
  WaitForQuiet(recorder, 8820);
  MonitorRecorder::Samples got = recorder.Recorded();
  const std::size_t last = *test::LastSound(got);
  return Stop{atStop, stopped, std::move(got), last};
}

// Milliseconds of tone that arrived after the stop was called.
double TailMilliseconds(const Stop& stop) {
  return 1000.0 * static_cast<double>(test::CountSound(stop.got, stop.atStop, stop.got.size())) /
         44100;
}

// Two processes spinning on the CPU while a benchmark with the argument 2 runs.
std::unique_ptr<test::CpuHogs> Load(const benchmark::State& state) {
  if (state.range(0) == 0) return nullptr;
  return std::make_unique<test::CpuHogs>(static_cast<int>(state.range(0)));
}

// StopDevice to the last sample of the tone at the sink's monitor; tail_ms is
// how much tone arrived after the call.
void StopLatency(benchmark::State& state) {
  const SignalBuffer tone = Tone();
  MonitorRecorder recorder(target.address, target.sink);
  const auto hogs = Load(state);
  for (auto _ : state) {
    const std::optional<Stop> stop = PlayThenStop(recorder, tone, 0us);
    if (!stop) {
      state.SkipWithError("the tone never reached the sink");
      break;
    }
    state.SetIterationTime(std::max(0.0, Seconds(recorder.ArrivalOf(stop->last) - stop->stopped)));
    state.counters["tail_ms"] = TailMilliseconds(*stop);
  }
}

// How a stop ends a looped 100 Hz sine at 0 dB, stopped at a random phase:
// step_percent is the largest step between consecutive samples in the last
// 10 ms before silence, in percent of full scale (the tone's own largest
// step is 1.4 %; a cut steps by up to 100 %); last_sample the size of the
// last sample before silence; tail_ms as for StopLatency.
void FadeAtStop(benchmark::State& state) {
  SignalBuffer tone;
  GenerateSignal({SourceOf(Waveform::kSine, 100, 100), 44100, 1.0L}, tone);
  MonitorRecorder recorder(target.address, target.sink);
  const auto hogs = Load(state);
  static std::mt19937 random(21);
  std::uniform_int_distribution<int> phase(0, 100'000);
  for (auto _ : state) {
    const std::optional<Stop> stop =
        PlayThenStop(recorder, tone, std::chrono::microseconds(phase(random)));
    if (!stop) {
      state.SkipWithError("the tone never reached the sink");
      break;
    }
    const MonitorRecorder::Samples& got = stop->got;
    const std::size_t last = stop->last;
    int step = 0;
    for (std::size_t i = last + 1 - 441; i <= last + 1; ++i)
      step = std::max(step, std::abs(got[i] - got[i - 1]));
    state.SetIterationTime(static_cast<double>(last + 1 - stop->atStop) / 44100);
    state.counters["step_percent"] = 100.0 * step / 32767;
    state.counters["last_sample"] = std::abs(got[last]);
    state.counters["tail_ms"] = TailMilliseconds(*stop);
  }
}

// Drop-outs of a looped 0 dB 1 kHz sine over 20 s: samples of the recording
// that are not the tone's, from its first sample to the stop (0 when it never
// drops out), and the gaps in it.
void DropOuts(benchmark::State& state) {
  SignalBuffer tone;
  GenerateSignal({SourceOf(Waveform::kSine, 1000, 1000), 44100, 1.0L}, tone);
  const std::vector<std::int16_t> pass = test::SamplesOf(tone.Data(), tone.Size());
  constexpr std::size_t kSeconds = 20;
  for (auto _ : state) {
    MonitorRecorder recorder(target.address, target.sink);
    // What an earlier benchmark's stop left sounding is not this tone.
    WaitForQuiet(recorder, 4410);
    const std::size_t from = recorder.Count();
    const auto firstSound = [&](const MonitorRecorder::Samples& got) -> std::optional<std::size_t> {
      const auto at = test::FirstSound(std::span(got).subspan(from));
      if (!at) return std::nullopt;
      return from + *at;
    };
    const auto hogs = Load(state);
    PlayBuffer(-1, tone, true);
    const bool played = recorder.WaitUntil(
        [&](const MonitorRecorder::Samples& got) {
          const auto first = firstSound(got);
          return first && got.size() - *first > pass.size() * kSeconds;
        },
        60s);
    StopDevice();
    if (!played) {
      state.SkipWithError("the tone never played long enough");
      break;
    }
    const MonitorRecorder::Samples got = recorder.Recorded();
    const std::size_t first = *firstSound(got);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < pass.size() * kSeconds; ++i)
      wrong += got[first + i] != pass[i % pass.size()] ? 1 : 0;
    // Gaps: runs of 16 samples or more that are all near zero, which the
    // tone never has (its period is 44 samples). A server that resamples
    // (PipeWire at 48 kHz) changes every sample, but leaves no gap.
    std::size_t gaps = 0;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < pass.size() * kSeconds; ++i) {
      quiet = std::abs(got[first + i]) < 100 ? quiet + 1 : 0;
      gaps += quiet == 16 ? 1 : 0;
    }
    state.SetIterationTime(static_cast<double>(kSeconds));
    state.counters["wrong_samples"] = static_cast<double>(wrong);
    state.counters["gaps"] = static_cast<double>(gaps);
    state.counters["recorder_holes"] = static_cast<double>(recorder.Holes());
  }
}

// From the last sample of a one-shot tone at the sink's monitor to IsDone.
void DoneLatency(benchmark::State& state) {
  const SignalBuffer tone = Tone();
  MonitorRecorder recorder(target.address, target.sink);
  for (auto _ : state) {
    WaitForQuiet(recorder, 4410);
    PlayBuffer(-1, tone, false);
    while (!IsDone()) std::this_thread::sleep_for(1ms);
    const Clock::time_point done = Clock::now();
    StopDevice();
    WaitForQuiet(recorder, 4410);
    const MonitorRecorder::Samples got = recorder.Recorded();
    state.SetIterationTime(Seconds(done - recorder.ArrivalOf(*test::LastSound(got))));
  }
}

// Share of one core that the program uses while a tone loops, over 2 s.
void LoopCpu(benchmark::State& state) {
  const SignalBuffer tone = Tone();
  double percent = 0;
  for (auto _ : state) {
    PlayBuffer(-1, tone, true);
    std::this_thread::sleep_for(200ms);  // past the start
    const double cpuBefore = CpuSeconds();
    const Clock::time_point before = Clock::now();
    std::this_thread::sleep_for(2s);
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = Seconds(Clock::now() - before);
    StopDevice();
    percent = 100.0 * cpu / wall;
    state.SetIterationTime(cpu);
    state.counters["cpu_percent"] = percent;
  }
}

double Max(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

// Each measurement is one run of a few hundred milliseconds, repeated; the
// aggregates (and the worst case, where it matters) are what count.
benchmark::internal::Benchmark* Repeated(benchmark::internal::Benchmark* bench, int times) {
  return bench->UseManualTime()
      ->Iterations(1)
      ->Repetitions(times)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

BENCHMARK(StartLatency)->Apply([](auto* b) { Repeated(b, 20)->ComputeStatistics("max", Max); });
BENCHMARK(StopLatency)->ArgName("load")->Arg(0)->Arg(2)->Apply([](auto* b) {
  Repeated(b, 20)->ComputeStatistics("max", Max);
});
BENCHMARK(FadeAtStop)->ArgName("load")->Arg(0)->Arg(2)->Apply([](auto* b) {
  Repeated(b, 40)->ComputeStatistics("max", Max);
});
BENCHMARK(DropOuts)->ArgName("load")->Arg(2)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);
BENCHMARK(DoneLatency)->Apply([](auto* b) { Repeated(b, 10)->ComputeStatistics("max", Max); });
BENCHMARK(LoopCpu)->Apply([](auto* b) { Repeated(b, 20); });

}  // namespace
}  // namespace sonavel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    // PipeWire's pulse service, when run by its script; else a private server.
    std::optional<sonavel::test::PulseServer> privateServer;
    const char* pipewire = std::getenv("SONAVEL_SMOKE_DIR");
    if (pipewire) {
      sonavel::target = {"unix:" + std::string(std::getenv("XDG_RUNTIME_DIR")) + "/pulse/native",
                         "sonavel_smoke"};
    } else {
      privateServer.emplace();
      sonavel::target = {privateServer->Address(), privateServer->DefaultSink().name};
    }
    // The program lists its devices at start-up, which connects to the server.
    if (sonavel::ListDevices().empty()) {
      std::fprintf(stderr, "the server has no devices\n");
      return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "audio_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
