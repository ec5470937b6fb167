#include "cli/measure_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/analyze_file.h"
#include "analysis/decibels.h"
#include "analysis/real_fft.h"
#include "analysis/strongest_frequency.h"
#include "analysis/sweep_response.h"
#include "audio/input_backend.h"
#include "cli/analysis_report.h"
#include "cli/command_line.h"
#include "cli/json_text.h"
#include "cli/measured_path.h"
#include "cli/measurement_plot.h"
#include "cli/play.h"
#include "cli/printable.h"
#include "os/memory_reuse.h"
#include "os/output_file.h"
#include "synthesis/error.h"
#include "synthesis/file_output.h"
#include "synthesis/generate_signal.h"
#include "synthesis/signal_format.h"
#include "synthesis/sweep_law.h"
#include "synthesis/tone_texts.h"

namespace sonavel::cli {

const char* const kMeasureUsage =
    R"(sonavel-cli measure [SIGNAL OPTIONS] -D OUTPUT --input INPUT [--json]
                    [--plot FILE]
Plays the signal (-w, -f, -s, -d, -l and the other signal options of
sonavel-cli) on OUTPUT while recording INPUT, lines the recording up with
what was sent, and reports the latency, whether every sample came back
unchanged (transparent), the gain, and for a tone its frequency, THD and
THD+N, for a logarithmic sweep the response and its harmonics.
  -D, --device OUTPUT    output device: its number or exact name from
                         --list-devices (default: the server's default)
      --input INPUT      input to record: its number or exact name from
                         --list-inputs, or the server's name of the source
                         (a sink's monitor is NAME.monitor)
      --list-inputs      print one input a line, "N<TAB>name", the default
                         input first, sinks' monitors included, then exit
      --backend alsa     play on and record from ALSA devices directly, each
                         by its ALSA name (-D hw:0 --input hw:1, say);
                         --list-inputs then prints "name<TAB>description"
      --json             print one JSON object instead of the report
      --plot FILE        draw the response (the spectrum for a tone) into
                         FILE, a PNG or an SVG by its ending
  -h, --help             this help, then exit 0
)";

namespace {

constexpr const char* kCommand = "measure";
using Clock = std::chrono::steady_clock;
// The recording is ended once it holds the signal's end and this many frames
// after it, wherever the signal was found to begin. One is enough: a
// recording cut inside a steady tone can line it up a period early, but then
// that period's end lies beyond the recording too. A server that falls behind
// is waited for up to kPatience past the end, so that the whole signal is
// measured.
constexpr std::int64_t kPastTheEnd = 1;
constexpr auto kPatience = std::chrono::seconds(1);
// How far after the first sample written the signal is expected to begin in
// the recording: the work done ahead covers recordings that long.
constexpr double kExpectedLagSeconds = 0.25;
// Buffers up to this size come from the heap (see Measure).
constexpr int kKeptBuffers = 64 << 20;
constexpr auto kPollEvery = std::chrono::milliseconds(2);
// A 16-bit sample's full scale, as the analysis reads 16-bit files.
constexpr double kFullScale = 32768.0;

struct MeasureRequest {
  std::vector<std::string> signalArguments;  // for the generator's reader
  std::optional<std::string> input, plot;
  bool json = false, listInputs = false, help = false;
};

// Takes measure's own options out; the rest are the generator's.
MeasureRequest Split(int argc, char* argv[]) {
  MeasureRequest request;
  request.signalArguments.push_back("sonavel-cli");
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (argument == name) {
        if (i + 1 >= argc) throw UsageError(name + ": a value is missing");
        return std::string(argv[++i]);
      }
      if (argument.rfind(name + "=", 0) == 0) return argument.substr(name.size() + 1);
      return std::nullopt;
    };
    if (argument == "--json") {
      request.json = true;
    } else if (argument == "--list-inputs") {
      request.listInputs = true;
    } else if (argument == "-h" || argument == "--help") {
      request.help = true;
    } else if (argument.rfind("-o", 0) == 0 || argument.rfind("--output", 0) == 0) {
      // What is measured is played, not written.
      throw UsageError("measure: takes no --output");
    } else if (const auto input = value("--input")) {
      if (input->empty()) throw UsageError("--input: '' is not an input");
      request.input = input;
    } else if (const auto plot = value("--plot")) {
      if (!IsPlotName(*plot))
        throw UsageError("--plot: '" + *plot + "' is not a file name ending in .png or .svg");
      request.plot = plot;
    } else {
      request.signalArguments.push_back(argument);
    }
  }
  return request;
}

std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::vector<double> Scaled(std::span<const std::int16_t> samples) {
  std::vector<double> scaled(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) scaled[i] = samples[i] / kFullScale;
  return scaled;
}

double Rms(std::span<const double> x) {
  double squares = 0;
  for (const double v : x) squares += v * v;
  return x.empty() ? 0 : std::sqrt(squares / static_cast<double>(x.size()));
}

// The first sample that is not silence.
std::optional<std::int64_t> FirstSound(std::span<const double> x) {
  const auto sound = std::find_if(x.begin(), x.end(), [](double v) { return v != 0; });
  if (sound == x.end()) return std::nullopt;
  return sound - x.begin();
}

struct Recorded {
  std::vector<std::int16_t> samples;
  double latencyMs = 0;  // filled in once aligned
  double addedMs = 0;    // how long the recording ran past the signal's length
  Capture::Clock::time_point written;
};

// What is made from the sent signal alone, while it plays.
struct Prepared {
  std::vector<double> sent;  // relative to full scale
  std::optional<analysis::AlignmentSignal> alignment;
  // For a logarithmic sine sweep whose law can be read: its reference.
  std::optional<analysis::SweepReference> sweep;
};

std::unique_ptr<Prepared> Prepare(std::span<const std::int16_t> sent,
                                  const ToneParameters& parameters, int rate) {
  auto prepared = std::make_unique<Prepared>();
  prepared->sent = Scaled(sent);
  const std::size_t expected = sent.size() + static_cast<std::size_t>(kExpectedLagSeconds * rate);
  prepared->alignment.emplace(prepared->sent, expected);
  analysis::PreparePlans(analysis::FastSizeAtLeast(expected + sent.size()));
  if (IsLogarithmic(parameters.Law) && parameters.Waveform == Waveform::kSine) {
    try {
      prepared->sweep = analysis::SweepReference{
          "the signal", rate, prepared->sent,
          analysis::ReadSweepLaw(prepared->sent, rate, "the signal"),
          // The response is taken over the aligned recording, as long as the sweep.
          analysis::TakeSweepSpectrum(prepared->sent, sent.size())};
      analysis::PreparePlans(prepared->sweep->spectrum->size);
    } catch (const Error&) {
      // A sweep too short to read its law from is measured as it is.
    }
  }
  // The tone's spectrum, taken over the signal's length or less.
  if (!prepared->sweep)
    analysis::PrepareStrongestFrequency(
        std::min<std::size_t>(sent.size(), static_cast<std::size_t>(analysis::kToneFrames)));
  return prepared;
}

struct Measurement {
  double latencyMs = 0;
  double addedMs = 0;
  std::optional<std::int64_t> firstDifference;
  double gainDb = 0;
  analysis::ChannelAnalysis recording;
  bool sweep = false;
};

// What measure prints: one JSON object, or the report.
std::string Report(const Measurement& m, const MeasureRequest& request) {
  if (request.json) {
    return "{\"latency_ms\":" + JsonNumber(m.latencyMs, 3) +
           ",\"transparent\":" + (m.firstDifference ? "false" : "true") + ",\"first_difference\":" +
           (m.firstDifference ? std::to_string(*m.firstDifference) : "null") +
           ",\"gain_db\":" + JsonNumber(m.gainDb, 2) +
           ",\"recording\":" + ChannelJson(m.recording, m.sweep) + "}\n";
  }
  std::string report = "measured " + Printable(*request.input) + "\n";
  report += "  latency: " + Printed("%.3f ms", m.latencyMs) + "\n";
  report += std::string("  transparent: ") + (m.firstDifference ? "no" : "yes") + "\n";
  if (m.firstDifference)
    report += "  first difference: sample " + std::to_string(*m.firstDifference) + "\n";
  report += "  gain: " + Printed("%.2f dB", m.gainDb) + "\n";
  report += "  recorded past the signal: " + Printed("%.0f ms", m.addedMs) + "\n";
  report += "  recording\n" + ChannelLines(m.recording, m.sweep);
  return report;
}

}  // namespace

bool IsMeasureCommand(int argc, char* argv[]) {
  return argc > 1 && std::strcmp(argv[1], kCommand) == 0;
}

std::string Measure(int argc, char* argv[]) {
  MeasureRequest request = Split(argc, argv);
  std::vector<char*> arguments;
  for (std::string& argument : request.signalArguments) arguments.push_back(argument.data());
  const Request signal = ReadCommandLine(static_cast<int>(arguments.size()), arguments.data());
  if (signal.action == Request::Action::kHelp) request.help = true;
  if (signal.action == Request::Action::kVersion || signal.action == Request::Action::kListDevices)
    throw UsageError("measure: takes no --version or --list-devices");
  if (signal.loop) throw UsageError("measure: --loop cannot be measured");
  if (request.help) return kMeasureUsage;
  const SignalFormat format = ReadSignalFormat(signal.tone);
  // What comes back is compared sample for sample, and recorded as the
  // input gives it: 16-bit mono.
  if (format.encoding != SampleEncoding::kInteger16 || format.channels != 1)
    throw UsageError("measure: measures 16-bit mono signals only");
  if (signal.backend != Request::Backend::kAlsa) WaitForTheServer();
  const std::unique_ptr<InputBackend> inputs = InputsOf(signal.backend);
  if (request.listInputs) return InputList(signal.backend, *inputs);
  if (!request.input) throw UsageError("measure: no --input given");
  MeasuredOutput output(signal.backend, signal.device, format);
  const InputInfo input = FindInput(signal.backend, *inputs, *request.input);

  // The analysis takes and frees buffers of megabytes one after another:
  // kept in the heap rather than handed back to the system, they are not
  // faulted in anew each time.
  os::KeepFreedBuffers(kKeptBuffers);
  const ToneParameters parameters = ReadToneTexts(signal.tone, format);
  SignalBuffer buffer(format);
  GenerateSignal(parameters, buffer);
  const std::span<const std::int16_t> sent(reinterpret_cast<const std::int16_t*>(buffer.Data()),
                                           buffer.Size() / sizeof(std::int16_t));

  // Recording starts first, so that the signal's first sample is in it.
  Recorded recorded;
  {
    const std::unique_ptr<Capture> opened =
        inputs->Open(input.name, static_cast<unsigned>(format.sampleRate), 1);
    Capture& capture = *opened;
    recorded.written = Clock::now();
    output.Play(buffer);
    std::future<std::unique_ptr<Prepared>> ahead =
        std::async(std::launch::async, Prepare, sent, parameters, format.sampleRate);
    while (!output.Done()) std::this_thread::sleep_for(kPollEvery);
    const std::string failure = output.Failure();
    output.Stop();
    if (!failure.empty()) throw Error(failure);
    const std::unique_ptr<Prepared> prepared = ahead.get();
    const std::vector<double>& sentScaled = prepared->sent;
    const double seconds = static_cast<double>(sent.size()) / format.sampleRate;
    const auto last =
        recorded.written +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)) +
        kPatience;
    const auto waitFor = [&](std::int64_t frames) {
      while (capture.Frames() < frames && Clock::now() < last && capture.Failure().empty())
        std::this_thread::sleep_for(kPollEvery);
    };
    // Where the signal begins tells whether its end has come yet: an input
    // that lags the output by more than the drain is waited for, and lined
    // up again once it holds the end.
    const std::optional<analysis::SweepReference>& sweep = prepared->sweep;
    const auto analyze = [&](std::span<const double> aligned) {
      const analysis::SoundFormat recordedFormat{
          "", format.sampleRate, 1, 16, false, static_cast<std::int64_t>(aligned.size())};
      // What a sweep was sent for is its response: its recording holds no steady tone.
      return analysis::AnalyzeChannel(aligned, format.sampleRate, sweep ? &*sweep : nullptr,
                                      recordedFormat, !sweep);
    };
    std::vector<double> recordingScaled = Scaled(capture.Samples());
    const auto frames = static_cast<std::int64_t>(recordingScaled.size());
    // While the alignment is sought, the analysis starts where the signal
    // most likely begins: its first sound as far into the recording as into
    // the signal. It is kept only where the alignment agrees.
    const std::optional<std::int64_t> heard = FirstSound(recordingScaled),
                                      sounded = FirstSound(sentScaled);
    std::int64_t guess = -1;  // none
    if (heard && sounded && *heard >= *sounded &&
        *heard - *sounded + static_cast<std::int64_t>(sent.size()) <= frames)
      guess = *heard - *sounded;
    std::future<analysis::ChannelAnalysis> early;
    if (guess >= 0)
      early = std::async(std::launch::async, analyze,
                         std::span<const double>(recordingScaled)
                             .subspan(static_cast<std::size_t>(guess), sent.size()));
    std::optional<analysis::Alignment> alignment = prepared->alignment->Find(recordingScaled);
    std::int64_t enough =
        alignment ? alignment->offset + static_cast<std::int64_t>(sent.size()) + kPastTheEnd
                  : frames + kPastTheEnd;
    // Lined up on a recording cut short, a steady tone can seem to begin
    // later than it did; so the recording grows and is lined up again until
    // it holds the end of the signal where it was last found (or the
    // patience runs out).
    while (enough > static_cast<std::int64_t>(recordingScaled.size())) {
      if (early.valid()) early.wait();  // it reads the recording
      early = {};
      waitFor(enough);
      const bool grew = capture.Frames() > static_cast<std::int64_t>(recordingScaled.size());
      recordingScaled = Scaled(capture.Samples());
      alignment = prepared->alignment->Find(recordingScaled);
      if (!alignment || !grew || Clock::now() >= last || !capture.Failure().empty()) break;
      enough = alignment->offset + static_cast<std::int64_t>(sent.size()) + kPastTheEnd;
    }
    const std::string inputFailure = capture.Failure();
    if (!inputFailure.empty()) throw Error(inputFailure);
    recorded.addedMs =
        std::chrono::duration<double, std::milli>(Clock::now() - recorded.written).count() -
        1000 * seconds;
    recorded.samples = capture.Stop();
    recorded.samples.resize(recordingScaled.size());

    // The recording lined up with what was sent.
    if (!alignment) throw Error("no sound of the signal arrived at " + *request.input);
    const std::int64_t offset = alignment->offset;
    recorded.latencyMs =
        std::chrono::duration<double, std::milli>(capture.ArrivalOf(offset) - recorded.written)
            .count();

    if (static_cast<std::int64_t>(recorded.samples.size()) - offset <
        static_cast<std::int64_t>(sent.size()))
      throw Error("The recording of " + *request.input + " ended before the signal did");
    Measurement m;
    m.latencyMs = recorded.latencyMs;
    m.addedMs = recorded.addedMs;
    const auto available =
        std::min<std::int64_t>(static_cast<std::int64_t>(sent.size()),
                               static_cast<std::int64_t>(recorded.samples.size()) - offset);
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(sent.size()); ++i)
      if (i >= available || recorded.samples[static_cast<std::size_t>(offset + i)] !=
                                sent[static_cast<std::size_t>(i)]) {
        m.firstDifference = i;
        break;
      }
    const std::span<const double> aligned =
        std::span<const double>(recordingScaled)
            .subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(available));
    m.gainDb = analysis::AmplitudeDecibels(Rms(aligned) / Rms(sentScaled));

    m.sweep = sweep.has_value();
    // The guess started on the same samples when it was right.
    m.recording = early.valid() && guess == offset && available == std::ssize(sent)
                      ? early.get()
                      : analyze(aligned);
    output.WaitForQuiet();

    // The measurement is printed before the plot is drawn: a plot that
    // cannot be saved does not lose it.
    const std::string report = Report(m, request);
    if (request.plot) {
      os::OutputFile standardOutput = os::OutputFile::StandardOutput();
      WriteAll(standardOutput, "standard output",
               {Bytes(reinterpret_cast<const std::uint8_t*>(report.data()), report.size())});
      if (m.recording.response)
        PlotResponse(*m.recording.response, *request.plot);
      else
        PlotSpectrum(aligned, format.sampleRate, *request.plot);
      return "";
    }
    return report;
  }
}

}  // namespace sonavel::cli
