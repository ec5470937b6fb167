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
#include "files/file_output.h"
#include "os/memory_reuse.h"
#include "os/output_file.h"
#include "signal/error.h"
#include "signal/generate_signal.h"
#include "signal/signal_format.h"
#include "signal/sweep_law.h"
#include "texts/tone_texts.h"

namespace sonavel::cli {

const char* const kMeasureUsage =
    R"(sonavel-cli measure [SIGNAL OPTIONS] -D OUTPUT --input INPUT [--json]
                    [--plot FILE]
Plays the signal (-w, -f, -s, -d, -l and the other signal options of
sonavel-cli) on OUTPUT while recording INPUT, lines the recording up with
what was sent, and checks that every piece of the signal arrived in its
place: where samples were lost, repeated or replaced by silence, it says
where and exits 1. Otherwise it reports the latency, whether every sample
came back unchanged (transparent), the gain, how much was checked, and for
a tone its frequency, THD and THD+N, for a logarithmic sweep the response
and its harmonics.
  -D, --device OUTPUT    output device: its number or exact name from
                         --list-devices, or the server's name of the sink
                         (default: the server's default)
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
constexpr double kExpectedLagSeconds = 0.35;
// The signal is played between stretches of silence this long, more than a
// sink renders ahead of time (the 40 ms the output asks for): a sink that
// rewinds what it rendered when a stream starts or goes garbles what its
// monitor had of those milliseconds, which are then silence, not the
// signal's start or end.
constexpr double kSilenceAroundSeconds = 0.05;
// How far either way a piece of the signal is sought when it is not where
// the track expects it: a gap or a repeat up to this long is told as such.
constexpr double kReachSeconds = 0.1;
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
  Capture::Clock::time_point written;  // when the signal's first sample was due
};

// Milliseconds of `samples` at `rate`.
double Milliseconds(std::int64_t samples, int rate) {
  return 1000.0 * static_cast<double>(samples) / rate;
}

std::string Place(std::int64_t sample, int rate) {
  return "sample " + std::to_string(sample) + " (" +
         Printed("%.1f ms", Milliseconds(sample, rate)) + ")";
}

// Refuses a recording that lost samples of the signal or holds samples that
// were not sent, in one line naming the first such place.
void RefuseWhatWasLost(const analysis::AlignmentTrack& track, const std::string& input, int rate) {
  const std::string recording = "The recording of " + input;
  if (track.lostStart > 0)
    throw Error(recording + " lost the signal's first " + std::to_string(track.lostStart) +
                " samples (" + Printed("%.1f ms", Milliseconds(track.lostStart, rate)) + ")");
  if (!track.breaks.empty()) {
    const analysis::AlignmentBreak& first = track.breaks.front();
    const std::string length = std::to_string(std::abs(first.shift));
    std::string told =
        first.shift < 0
            ? recording + " lost " + length + " samples of the signal at " + Place(first.at, rate)
            : recording + " has " + length + " samples that were not sent, at " +
                  Place(first.at, rate) + " of the signal";
    if (track.breaks.size() > 1)
      told += ", and " + std::to_string(track.breaks.size() - 1) + " more gaps or repeats";
    throw Error(told);
  }
  if (!track.holes.empty()) {
    const analysis::AlignmentHole& first = track.holes.front();
    std::string told = recording + " lost " + std::to_string(first.length) +
                       " samples of the signal at " + Place(first.at, rate) +
                       ", silence in their place";
    if (track.holes.size() > 1)
      told += ", and " + std::to_string(track.holes.size() - 1) + " more such gaps";
    throw Error(told);
  }
  if (track.cutShort > 0) throw Error(recording + " ended before the signal did");
}

// What is made from the sent signal alone, while it plays.
struct Prepared {
  std::vector<double> sent;  // relative to full scale
  std::optional<analysis::AlignmentSignal> alignment;
  // For a logarithmic sine sweep whose law can be read: its reference.
  std::optional<analysis::SweepReference> sweep;
};

std::unique_ptr<Prepared> Prepare(std::span<const std::int16_t> sent,
                                  const SignalDefinition& parameters, int rate) {
  auto prepared = std::make_unique<Prepared>();
  prepared->sent = Scaled(sent);
  const std::size_t expected = sent.size() + static_cast<std::size_t>(kExpectedLagSeconds * rate);
  prepared->alignment.emplace(prepared->sent, expected);
  analysis::PreparePlans(analysis::FastSizeAtLeast(expected + sent.size()));
  if (const ToneSource* tone = ToneOf(parameters);
      tone && IsLogarithmic(tone->Law) && tone->Waveform == Waveform::kSine) {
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
  double addedMs = 0;         // how long the recording ran past the signal's end
  double checkedPercent = 0;  // of the signal's samples, found in place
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
           ",\"checked_percent\":" + JsonNumber(m.checkedPercent, 1) +
           ",\"recording\":" + ChannelJson(m.recording, m.sweep) + "}\n";
  }
  std::string report = "measured " + Printable(*request.input) + "\n";
  report += "  latency: " + Printed("%.3f ms", m.latencyMs) + "\n";
  report += std::string("  transparent: ") + (m.firstDifference ? "no" : "yes") + "\n";
  if (m.firstDifference)
    report += "  first difference: sample " + std::to_string(*m.firstDifference) + "\n";
  report += "  gain: " + Printed("%.2f dB", m.gainDb) + "\n";
  report += "  checked: " + Printed("%.1f %% of the signal", m.checkedPercent) + "\n";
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
  const SoundBackend& backend = MeasuredBackend(signal.backend);
  if (!backend.fallback) WaitForTheServer();
  const std::unique_ptr<InputBackend> inputs = InputsOf(backend);
  if (request.listInputs) return InputList(backend, *inputs);
  if (!request.input) throw UsageError("measure: no --input given");
  MeasuredOutput output(backend, signal.device, format);
  const InputInfo input = FindInput(backend, *inputs, *request.input);

  // The analysis takes and frees buffers of megabytes one after another:
  // kept in the heap rather than handed back to the system, they are not
  // faulted in anew each time.
  os::KeepFreedBuffers(kKeptBuffers);
  const SignalDefinition parameters = ReadToneTexts(signal.tone, format);
  SignalBuffer buffer(format);
  GenerateSignal(parameters, buffer);
  const std::span<const std::int16_t> sent(reinterpret_cast<const std::int16_t*>(buffer.Data()),
                                           buffer.Size() / sizeof(std::int16_t));

  // What is played: the signal with silence around it.
  const std::size_t around =
      static_cast<std::size_t>(kSilenceAroundSeconds * format.sampleRate) * sizeof(std::int16_t);
  SignalBuffer played(format);
  std::copy_n(buffer.Data(), buffer.Size(),
              played.Extend(around + buffer.Size() + around) + around);

  // Recording starts first and plays on before the first sample is played,
  // so that the signal's whole start is in it.
  Recorded recorded;
  {
    const std::unique_ptr<Capture> opened =
        inputs->Open(input.name, static_cast<unsigned>(format.sampleRate), 1);
    Capture& capture = *opened;
    const auto failIfStopped = [&] {
      const std::string failure = capture.Failure();
      if (!failure.empty()) throw Error(failure);
    };
    while (capture.Frames() == 0) {
      failIfStopped();
      std::this_thread::sleep_for(kPollEvery);
    }
    const auto leadTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(kSilenceAroundSeconds));
    recorded.written = Clock::now() + leadTime;
    // Nothing of what is played can be in the recording before the frames it
    // holds now: the signal ends there no sooner than after them, the silence
    // ahead of it and the signal.
    const std::int64_t soonestEnd = capture.Frames() +
                                    static_cast<std::int64_t>(around / sizeof(std::int16_t)) +
                                    std::ssize(sent) + kPastTheEnd;
    output.Play(played);
    // However the measurement ends, the output stops with its fade.
    struct StopOnLeaving {
      MeasuredOutput& output;
      bool playing = true;
      ~StopOnLeaving() {
        if (playing) output.Stop();
      }
    } playing{output};
    std::future<std::unique_ptr<Prepared>> ahead =
        std::async(std::launch::async, Prepare, sent, parameters, format.sampleRate);
    // The recording is looked at once it may hold the signal's end, or the
    // output is done. An input that stops meanwhile ends the measurement; so
    // does an output that fails. The silence after the signal plays on
    // while the recording is looked at: once the recording holds the
    // signal's end, a sink that rewinds when the stream goes no longer
    // reaches it.
    while (!output.Done() && capture.Frames() < soonestEnd) {
      failIfStopped();
      std::this_thread::sleep_for(kPollEvery);
    }
    const std::string failure = output.Failure();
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
    failIfStopped();
    const std::string lateFailure = output.Failure();
    if (!lateFailure.empty()) throw Error(lateFailure);
    output.Stop();
    playing.playing = false;
    recorded.samples = capture.Stop();
    recorded.samples.resize(recordingScaled.size());

    // The recording lined up with what was sent.
    if (!alignment) throw Error("no sound of the signal arrived at " + *request.input);
    const std::int64_t offset = alignment->offset;
    Measurement m;
    m.latencyMs =
        std::chrono::duration<double, std::milli>(capture.ArrivalOf(offset) - recorded.written)
            .count();
    if (static_cast<std::int64_t>(recorded.samples.size()) - offset <
        static_cast<std::int64_t>(sent.size()))
      throw Error("The recording of " + *request.input + " ended before the signal did");
    // Every piece of the signal is looked for where it should be: nothing is
    // measured from a recording that lost some or gained samples not sent.
    const analysis::AlignmentTrack track =
        analysis::TrackAlignment(recordingScaled, sentScaled, offset,
                                 static_cast<std::int64_t>(kReachSeconds * format.sampleRate));
    RefuseWhatWasLost(track, *request.input, format.sampleRate);
    m.checkedPercent =
        100.0 * static_cast<double>(track.checked) / static_cast<double>(sent.size());
    m.addedMs =
        Milliseconds(std::ssize(recorded.samples) - offset - std::ssize(sent), format.sampleRate);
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
