// Speed and memory of GenerateSignal on the longest sweep the window offers
// (5 s, 10 to 22050 Hz, 0 dB) and on a constant tone, for every waveform;
// NewSignals: the noises and exponential sweeps (goal: at most 10 ns a
// sample on one core) and the sweeps at 24 bits and at 48 kHz (goal:
// vs_default at most 1.2), each with sox; Encodings: every signal in every
// encoding (the linear and exponential sweeps of each waveform, a constant
// tone, a ten-minute exponential sweep at 96 kHz) beside sox making the same
// one in the same run (goal: at most 5 ns a sample on one core and sox_ratio
// at least 5).
//
// Counters:
//   cpu_ns_per_sample  processor time of all threads per sample: the cost on
//                      one core (goal: at most 15 ns, aim 10); the label says
//                      whether sixteen lanes (AVX-512) or four (AVX2) were used,
//                      and SweepFourLanes gives the four-lane cost here too
//   wall_ms            the whole signal with every core (goal for the sweep:
//                      at most 2 ms); also the benchmark's real time
//   exact_per_million  samples handed to the exact x87 evaluation
//   sox_ns_per_sample  `sox synth` making the same signal (no dither, no
//                      resampling), start-up subtracted, when sox is installed
//   sox_ratio          sox's time per sample over ours, same run
//   peak_rss_MB        PeakMemory: peak resident memory of a process that
//                      makes the signal in one buffer, as playing does,
//                      against the signal's own size (goal: at most
//                      signal_MB + 16)
//                      FilePeakMemory: of a process that writes the sweep as
//                      a WAV file of 10 minutes or 6 hours, streamed block by
//                      block (goal: at most 64 MB for any duration) or, for
//                      comparison, made whole and then written
//   file_ns_per_sample the time of that process per sample, start to end
//
// PeriodicSignals: the multitone, the intermodulation pairs, the burst, the
// band-limited square and triangle, the sequence and the polarity pulse,
// 5 s at 48 kHz in each encoding, their period made and their samples taken
// from it, both timed (goal: at most 5 ns a sample on one core); beside sox
// where sox makes a comparable signal (the multitone and the pairs as mixed
// sines, the waves as its square and triangle; goal: sox_ratio at least 5).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "files/stream_output.h"
#include "files/wav_file.h"
#include "signal/band_limited_wave.h"
#include "signal/fast_samples.h"
#include "signal/gain.h"
#include "signal/generate_signal.h"
#include "signal/imd_pair.h"
#include "signal/maximum_length_sequence.h"
#include "signal/multitone.h"
#include "signal/periodic_source.h"
#include "signal/polarity_pulse.h"
#include "signal/signal_definition.h"
#include "signal/tone_burst.h"

namespace {

using sonavel::bench::ChildSeconds;
using sonavel::bench::ProcessSeconds;

using sonavel::SignalDefinition;

constexpr const char* kWaveformNames[] = {"sine", "square", "triangle"};

SignalDefinition SweepOf(int waveform, int seconds) {
  return {SourceOf(sonavel::WaveformAt(waveform), 10, 22050),
          seconds * sonavel::kDefaultSignalFormat.sampleRate, sonavel::GainOf(0)};
}

// Runs the benchmark loop; returns processor nanoseconds per sample.
double Run(benchmark::State& state, const SignalDefinition& parameters,
           sonavel::SynthesisPath path = sonavel::SynthesisPath::kFastest,
           const sonavel::SignalFormat& format = sonavel::kDefaultSignalFormat) {
  const bool sixteen = path == sonavel::SynthesisPath::kFastest && sonavel::SixteenLanesSupported();
  state.SetLabel(sixteen ? "sixteen lanes" : "four lanes");
  std::atomic<std::int64_t> exact{0};
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    sonavel::SignalBuffer buffer(format);
    const double before = ProcessSeconds();
    const auto start = std::chrono::steady_clock::now();
    sonavel::GenerateSignal(parameters, buffer, {path, nullptr, &exact});
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ProcessSeconds() - before;
    benchmark::DoNotOptimize(buffer.Data());
  }
  const double samples = static_cast<double>(parameters.SampleCount) * state.iterations();
  const double cpuPerSample = cpu * 1e9 / samples;
  state.counters["cpu_ns_per_sample"] = cpuPerSample;
  state.counters["wall_ms"] = wall * 1e3 / static_cast<double>(state.iterations());
  state.counters["exact_per_million"] = static_cast<double>(exact.load()) * 1e6 / samples;
  return cpuPerSample;
}

void Sweep(benchmark::State& state) {
  Run(state, SweepOf(static_cast<int>(state.range(0)), 5));
}
// The same on a processor without AVX-512.
void SweepFourLanes(benchmark::State& state) {
  Run(state, SweepOf(static_cast<int>(state.range(0)), 5), sonavel::SynthesisPath::kFourLanes);
}
void Constant(benchmark::State& state) {
  Run(state, {SourceOf(sonavel::WaveformAt(static_cast<int>(state.range(0))), 1000, 1000),
              sonavel::kDefaultSignalFormat.sampleRate, sonavel::GainOf(0)});
}

// sox making `seconds` of `synth` (the waveform and its frequencies in
// `synth`) in `format`'s rate and bits, mono, unscaled and undithered, into
// nothing.
std::vector<std::string> SoxSynth(const sonavel::SignalFormat& format, const std::string& seconds,
                                  const std::vector<std::string>& synth) {
  const bool real = format.encoding == sonavel::SampleEncoding::kFloat32;
  std::vector<std::string> command = {"sox",
                                      "-D",
                                      "-r",
                                      std::to_string(format.sampleRate),
                                      "-n",
                                      "-b",
                                      std::to_string(sonavel::BitsPerSample(format.encoding)),
                                      "-c",
                                      "1",
                                      "-e",
                                      real ? "floating-point" : "signed",
                                      "-t",
                                      "raw",
                                      "/dev/null",
                                      "synth",
                                      seconds};
  command.insert(command.end(), synth.begin(), synth.end());
  return command;
}

// sox's time per sample for `samples` samples (`seconds` long) of `synth`:
// the best of three, less its own start-up (a signal of one sample).
double SoxNsPerSample(const sonavel::SignalFormat& format, const std::vector<std::string>& synth,
                      double samples, const std::string& seconds = "5") {
  double best = 1e9;
  double startUp = 1e9;
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, ChildSeconds(SoxSynth(format, seconds, synth)));
    startUp = std::min(startUp, ChildSeconds(SoxSynth(format, "1s", synth)));
  }
  return (best - startUp) * 1e9 / samples;
}

// The same sweep from sox, measured in the same run as ours.
void SoxRatio(benchmark::State& state) {
  const int waveform = static_cast<int>(state.range(0));
  if (ChildSeconds({"sox", "--version"}) < 0) {
    state.SkipWithError("sox is not installed (scripts/install-deps installs it)");
    return;
  }
  const double ours = Run(state, SweepOf(waveform, 5));
  const double sox =
      SoxNsPerSample(sonavel::kDefaultSignalFormat, {kWaveformNames[waveform], "10:22050"},
                     5.0 * sonavel::kDefaultSignalFormat.sampleRate);
  state.counters["sox_ns_per_sample"] = sox;
  state.counters["sox_ratio"] = sox / ours;
}

// The signals for speakers and rooms, each against sox making the same one
// in the same run, and the formats against the default one.
struct NewSignal {
  const char* name;
  SignalDefinition parameters;
  sonavel::SignalFormat format;
  std::vector<std::string> sox;  // after "synth 5"
};

SignalDefinition NoiseOf(sonavel::Waveform waveform) {
  SignalDefinition p{SourceOf(waveform, 0, 0), 5 * 44100, sonavel::GainOf(-20)};
  return p;
}

SignalDefinition BrownNoise() {
  SignalDefinition p = NoiseOf(sonavel::Waveform::kWhiteNoise);
  std::get<sonavel::NoiseSource>(p.Source).Colour = sonavel::NoiseColour::kBrown;
  return p;
}

SignalDefinition LogSweepOf(int waveform) {
  SignalDefinition p{SourceOf(sonavel::WaveformAt(waveform), 20, 20000), 5 * 44100,
                     sonavel::GainOf(0)};
  std::get<sonavel::ToneSource>(p.Source).Law = sonavel::SweepLaw::kLogarithmic;
  return p;
}

SignalDefinition AtRate(SignalDefinition p, int rate) {
  p.SampleCount = 5 * rate;
  std::get<sonavel::ToneSource>(p.Source).FinalFrequency = rate / 2;
  return p;
}

const sonavel::SignalFormat k24Bit{44100, 1, sonavel::SampleEncoding::kInteger24};
const sonavel::SignalFormat k48k{48000, 1, sonavel::SampleEncoding::kInteger16};

const NewSignal kNewSignals[] = {
    {"white",
     NoiseOf(sonavel::Waveform::kWhiteNoise),
     sonavel::kDefaultSignalFormat,
     {"whitenoise", "vol", "0.1"}},
    {"pink",
     NoiseOf(sonavel::Waveform::kPinkNoise),
     sonavel::kDefaultSignalFormat,
     {"pinknoise", "vol", "0.1"}},
    {"brown", BrownNoise(), sonavel::kDefaultSignalFormat, {"brownnoise", "vol", "0.1"}},
    {"log sine", LogSweepOf(0), sonavel::kDefaultSignalFormat, {"sine", "20/20000"}},
    {"log square", LogSweepOf(1), sonavel::kDefaultSignalFormat, {"square", "20/20000"}},
    {"log triangle", LogSweepOf(2), sonavel::kDefaultSignalFormat, {"triangle", "20/20000"}},
    {"24-bit sine", SweepOf(0, 5), k24Bit, {"sine", "10:22050"}},
    {"24-bit square", SweepOf(1, 5), k24Bit, {"square", "10:22050"}},
    {"24-bit triangle", SweepOf(2, 5), k24Bit, {"triangle", "10:22050"}},
    {"48 kHz sine", AtRate(SweepOf(0, 5), 48000), k48k, {"sine", "10:24000"}},
    {"48 kHz square", AtRate(SweepOf(1, 5), 48000), k48k, {"square", "10:24000"}},
    {"48 kHz triangle", AtRate(SweepOf(2, 5), 48000), k48k, {"triangle", "10:24000"}},
};

// Argument: the place in kNewSignals. Counters as above, and vs_default:
// our time per sample over the same waveform's 16-bit 44100 Hz sweep, for
// the formats (goal: at most 1.2).
void NewSignals(benchmark::State& state) {
  const NewSignal& signal = kNewSignals[state.range(0)];
  if (ChildSeconds({"sox", "--version"}) < 0) {
    state.SkipWithError("sox is not installed (scripts/install-deps installs it)");
    return;
  }
  const double ours =
      Run(state, signal.parameters, sonavel::SynthesisPath::kFastest, signal.format);
  state.SetLabel(signal.name);
  const double sox =
      SoxNsPerSample(signal.format, signal.sox, static_cast<double>(signal.parameters.SampleCount));
  state.counters["sox_ns_per_sample"] = sox;
  state.counters["sox_ratio"] = sox / ours;
  if (signal.format != sonavel::kDefaultSignalFormat) {
    // The default format's sweep of the same waveform, timed the same way.
    const SignalDefinition base = SweepOf(sonavel::IndexOf(WaveformOf(signal.parameters)), 5);
    double cpu = 0;
    for (int i = 0; i < 20; ++i) {
      sonavel::SignalBuffer buffer;
      const double before = ProcessSeconds();
      sonavel::GenerateSignal(base, buffer);
      cpu += ProcessSeconds() - before;
    }
    state.counters["vs_default"] = ours / (cpu * 1e9 / (20.0 * base.SampleCount));
  }
}

struct PeriodicCase {
  const char* name;
  sonavel::SharedPeriod (*period)(int rate);
  std::optional<sonavel::BurstWindow> (*burst)(int rate);
  std::vector<std::string> sox;  // after "synth 5"; none: sox makes no such signal
};

constexpr sonavel::ToneBurst kBenchBurst{1000, 6500, 100};

std::vector<std::string> MultitoneSox() {
  std::vector<std::string> sox;
  for (const std::int32_t f : sonavel::ThirdOctaveTones()) {
    sox.insert(sox.end(), {"sine"});
    if (!sox.empty() && sox.size() > 1) sox.push_back("mix");
    sox.push_back(std::to_string(f));
  }
  return sox;
}

std::optional<sonavel::BurstWindow> NoBurst(int) {
  return std::nullopt;
}

const PeriodicCase kPeriodicCases[] = {
    {"multitone",
     [](int rate) {
       sonavel::MultitonePeriod p = sonavel::MultitonePeriodOf({sonavel::ThirdOctaveTones()}, rate);
       return sonavel::SharedPeriod(std::move(p.values), std::move(p.refinement));
     },
     NoBurst, MultitoneSox()},
    {"imd smpte",
     [](int rate) {
       return sonavel::SharedPeriod(sonavel::ImdPairPeriod(sonavel::kSmptePair, rate));
     },
     NoBurst,
     {"sine", "60", "sine", "mix", "7000"}},
    {"imd ccif",
     [](int rate) {
       return sonavel::SharedPeriod(sonavel::ImdPairPeriod(sonavel::kCcifPair, rate));
     },
     NoBurst,
     {"sine", "19000", "sine", "mix", "20000"}},
    {"burst 6.5",
     [](int rate) { return sonavel::SharedPeriod(sonavel::ToneBurstCarrier(kBenchBurst, rate)); },
     [](int rate) -> std::optional<sonavel::BurstWindow> {
       return sonavel::ToneBurstWindow(kBenchBurst, rate);
     },
     {}},
    {"square-bl",
     [](int rate) {
       return sonavel::SharedPeriod(
           sonavel::BandLimitedPeriod({sonavel::BandLimitedShape::kSquare, 1000}, rate));
     },
     NoBurst,
     {"square", "1000"}},
    {"triangle-bl",
     [](int rate) {
       return sonavel::SharedPeriod(
           sonavel::BandLimitedPeriod({sonavel::BandLimitedShape::kTriangle, 1000}, rate));
     },
     NoBurst,
     {"triangle", "1000"}},
    {"mls 16", [](int) { return sonavel::SharedPeriod(sonavel::MlsPeriodOf(16)); }, NoBurst, {}},
    {"polarity",
     [](int rate) { return sonavel::SharedPeriod(sonavel::PolarityPulsePeriod(rate)); },
     NoBurst,
     {}},
};

// sox's time per sample, as SoxNsPerSample, for a float encoding too.
double SoxPeriodicNs(const sonavel::SignalFormat& format, const std::vector<std::string>& synth,
                     double samples) {
  const auto command = [&](const std::string& seconds) {
    std::vector<std::string> c = SoxSynth(format, seconds, synth);
    if (format.encoding == sonavel::SampleEncoding::kFloat32)
      for (std::string& word : c)
        if (word == "signed") word = "floating-point";
    return c;
  };
  double best = 1e9;
  double startUp = 1e9;
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, ChildSeconds(command("5")));
    startUp = std::min(startUp, ChildSeconds(command("1s")));
  }
  return (best - startUp) * 1e9 / samples;
}

// Arguments: the place in kPeriodicCases, and of the encoding in kEncodings.
void PeriodicSignals(benchmark::State& state) {
  const PeriodicCase& c = kPeriodicCases[state.range(0)];
  const sonavel::SignalFormat format{48000, 1, sonavel::kEncodings[state.range(1)].encoding};
  state.SetLabel(std::string(c.name) + ", " + sonavel::kEncodings[state.range(1)].key);
  const std::int32_t samples = 5 * format.sampleRate;
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    sonavel::SignalBuffer buffer(format);
    const double before = ProcessSeconds();
    const auto start = std::chrono::steady_clock::now();
    SignalDefinition signal;
    signal.Source = sonavel::PeriodicSource{c.period(format.sampleRate), c.name};
    signal.Envelope.Burst = c.burst(format.sampleRate);
    signal.SampleCount = samples;
    signal.Gain = sonavel::GainOf(-1);
    sonavel::GenerateSignal(signal, buffer);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ProcessSeconds() - before;
    benchmark::DoNotOptimize(buffer.Data());
  }
  const double iterations = static_cast<double>(state.iterations());
  const double ours = cpu * 1e9 / (iterations * samples);
  state.counters["cpu_ns_per_sample"] = ours;
  state.counters["wall_ms"] = wall * 1e3 / iterations;
  if (c.sox.empty()) return;
  if (ChildSeconds({"sox", "--version"}) < 0) {
    state.SkipWithError("sox is not installed (scripts/install-deps installs it)");
    return;
  }
  const double sox = SoxPeriodicNs(format, c.sox, samples);
  state.counters["sox_ns_per_sample"] = sox;
  state.counters["sox_ratio"] = sox / ours;
}

// Every signal in every encoding, each beside sox making the same one in the
// same run: the linear and the exponential sweeps of each waveform, a
// constant tone, and a ten-minute exponential sweep at 96 kHz, whose phase
// grows large (goal: at most 5 ns a sample on one core, and sox_ratio at
// least 5).
struct EncodedSignal {
  const char* name;
  SignalDefinition parameters;
  int rate;
  std::vector<std::string> sox;  // after "synth SECONDS"
  const char* seconds = "5";
};

SignalDefinition TenMinuteLogSweep() {
  SignalDefinition p = LogSweepOf(0);
  p.SampleCount = 600 * 96000;
  return p;
}

const EncodedSignal kEncodedSignals[] = {
    {"sine sweep", SweepOf(0, 5), 44100, {"sine", "10:22050"}},
    {"square sweep", SweepOf(1, 5), 44100, {"square", "10:22050"}},
    {"triangle sweep", SweepOf(2, 5), 44100, {"triangle", "10:22050"}},
    {"log sine", LogSweepOf(0), 44100, {"sine", "20/20000"}},
    {"log square", LogSweepOf(1), 44100, {"square", "20/20000"}},
    {"log triangle", LogSweepOf(2), 44100, {"triangle", "20/20000"}},
    {"sine 1 kHz",
     {SourceOf(sonavel::Waveform::kSine, 1000, 1000), 5 * 44100, sonavel::GainOf(0)},
     44100,
     {"sine", "1000"}},
    {"log sine 600 s 96 kHz", TenMinuteLogSweep(), 96000, {"sine", "20/20000"}, "600"},
};

constexpr sonavel::SampleEncoding kEncodingsBenchmarked[] = {
    sonavel::SampleEncoding::kInteger16, sonavel::SampleEncoding::kInteger24,
    sonavel::SampleEncoding::kInteger32, sonavel::SampleEncoding::kFloat32};

// Arguments: the place in kEncodedSignals, and in kEncodingsBenchmarked.
void Encodings(benchmark::State& state) {
  const EncodedSignal& signal = kEncodedSignals[state.range(0)];
  const sonavel::SignalFormat format{signal.rate, 1, kEncodingsBenchmarked[state.range(1)]};
  if (ChildSeconds({"sox", "--version"}) < 0) {
    state.SkipWithError("sox is not installed (scripts/install-deps installs it)");
    return;
  }
  const double ours = Run(state, signal.parameters, sonavel::SynthesisPath::kFastest, format);
  state.SetLabel(std::string(signal.name) + ", " + sonavel::DescribeFormat(format));
  const double sox = SoxNsPerSample(
      format, signal.sox, static_cast<double>(signal.parameters.SampleCount), signal.seconds);
  state.counters["sox_ns_per_sample"] = sox;
  state.counters["sox_ratio"] = sox / ours;
}

// The bytes of the whole signal in `format`.
std::size_t BytesOf(const SignalDefinition& parameters, const sonavel::SignalFormat& format) {
  return static_cast<std::size_t>(parameters.SampleCount) * format.BytesPerFrame();
}

// Runs `work` in a child process; its peak resident memory in kilobytes and
// its wall time, or a negative size when it failed.
template <typename Work>
long ChildPeakKilobytes(Work work, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return usage.ru_maxrss;
}

// Peak resident memory of a child process that makes the signal in one
// buffer.
void PeakMemory(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const SignalDefinition parameters = SweepOf(0, seconds);
  long peakKilobytes = 0;
  for (auto _ : state) {
    double wall = 0;
    const long kilobytes = ChildPeakKilobytes(
        [&] {
          sonavel::SignalBuffer buffer;
          sonavel::GenerateSignal(parameters, buffer);
          return buffer.Size() == BytesOf(parameters, buffer.Format());
        },
        wall);
    if (kilobytes < 0) {
      state.SkipWithError("the child process failed");
      return;
    }
    peakKilobytes = std::max(peakKilobytes, kilobytes);
  }
  const double signalMegabytes =
      static_cast<double>(BytesOf(parameters, sonavel::kDefaultSignalFormat)) / (1024 * 1024);
  state.counters["peak_rss_MB"] = peakKilobytes / 1024.0;
  state.counters["signal_MB"] = signalMegabytes;
  state.counters["over_signal_MB"] = peakKilobytes / 1024.0 - signalMegabytes;
}

// Peak resident memory and time of a child process that writes the sine
// sweep as a WAV file in a fresh temporary folder: streamed (argument 1) or
// made whole first (0).
void FilePeakMemory(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const bool streamed = state.range(1) != 0;
  const SignalDefinition parameters = SweepOf(0, seconds);
  std::string folder = (std::filesystem::temp_directory_path() / "sonavel-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = folder + "/sweep.wav";
  long peakKilobytes = 0;
  double wall = 0;
  for (auto _ : state) {
    const long kilobytes = ChildPeakKilobytes(
        [&] {
          if (streamed) {
            sonavel::StreamToWavFile(parameters, sonavel::kDefaultSignalFormat, file);
          } else {
            sonavel::SignalBuffer buffer;
            sonavel::GenerateSignal(parameters, buffer);
            sonavel::SaveToWavFile(buffer, file);
          }
          return std::filesystem::file_size(file) ==
                 sonavel::kWavHeaderSize + BytesOf(parameters, sonavel::kDefaultSignalFormat);
        },
        wall);
    std::filesystem::remove(file);
    if (kilobytes < 0) {
      std::filesystem::remove(folder);
      state.SkipWithError("the child process failed");
      return;
    }
    peakKilobytes = std::max(peakKilobytes, kilobytes);
  }
  std::filesystem::remove(folder);
  state.SetLabel(streamed ? "streamed" : "whole buffer");
  state.counters["peak_rss_MB"] = peakKilobytes / 1024.0;
  state.counters["file_MB"] =
      static_cast<double>(BytesOf(parameters, sonavel::kDefaultSignalFormat)) / (1024 * 1024);
  state.counters["file_ns_per_sample"] = wall * 1e9 / parameters.SampleCount;
}

// Argument: 0 sine, 1 square, 2 triangular.
BENCHMARK(Sweep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SweepFourLanes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Constant)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SoxRatio)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NewSignals)
    ->DenseRange(0, static_cast<int>(std::size(kNewSignals)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PeriodicSignals)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(std::size(kPeriodicCases)) - 1,
                                               1),
                   benchmark::CreateDenseRange(0, 3, 1)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Encodings)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(std::size(kEncodedSignals)) - 1,
                                               1),
                   benchmark::CreateDenseRange(0, 3, 1)})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Argument: seconds of the sine sweep (5 s, and ten minutes).
BENCHMARK(PeakMemory)
    ->Arg(5)
    ->Arg(600)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Arguments: seconds of the file (ten minutes, six hours); 1 streamed, 0 whole.
BENCHMARK(FilePeakMemory)
    ->ArgsProduct({{600, 21600}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
