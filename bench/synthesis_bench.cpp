// Time of GenerateSignal per sample (wall clock: the work is shared between
// threads), for every waveform, on the longest sweep the window offers and on
// a constant tone.

#include <benchmark/benchmark.h>

#include "synthesis/gain.h"
#include "synthesis/generate_signal.h"

namespace {

void Run(benchmark::State& state, sonavel::ToneParameters parameters) {
  for (auto _ : state) {
    sonavel::SignalBuffer buffer;
    sonavel::GenerateSignal(parameters, buffer);
    benchmark::DoNotOptimize(buffer.Data());
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      static_cast<double>(parameters.SampleCount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Sweep(benchmark::State& state) {
  Run(state, {10, 22050, 5 * 44100, static_cast<int>(state.range(0)), sonavel::GainOf(0)});
}
void Constant(benchmark::State& state) {
  Run(state, {1000, 1000, 44100, static_cast<int>(state.range(0)), sonavel::GainOf(0)});
}

// Argument: 0 sine, 1 square, 2 triangular.
BENCHMARK(Sweep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Constant)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
