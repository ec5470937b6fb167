#include "cli/measure_command.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "audio/input_backend.h"
#include "cli/analysis_report.h"
#include "cli/command_line.h"
#include "cli/json_text.h"
#include "cli/measured_path.h"
#include "cli/play.h"
#include "cli/printable.h"
#include "cli/response_csv.h"
#include "files/file_output.h"
#include "measurement/cairo/plot_drawing.h"
#include "measurement/impulse_file.h"
#include "measurement/measurement_plots.h"
#include "measurement/path_measurement.h"
#include "os/output_file.h"
#include "signal/error.h"
#include "signal/signal_format.h"
#include "signal/sweep_law.h"
#include "texts/tone_texts.h"

namespace sonavel::cli {

const char* const kMeasureUsage =
    R"(sonavel-cli measure [SIGNAL OPTIONS] -D OUTPUT --input INPUT
                    [--json | --csv] [--plot FILE] [--impulse FILE.wav]
Plays the signal (-w, -f, -s, -d, -l and the other signal options of
sonavel-cli) on OUTPUT while recording INPUT, lines the recording up with
what was sent, and checks that every piece of the signal arrived in its
place: where samples were lost, repeated or replaced by silence, it says
where and exits 1. Otherwise it reports the latency, whether every sample
came back unchanged (transparent), the gain, how much was checked, and for
a tone its frequency, THD and THD+N, for a logarithmic sweep the response
with its phase and group delay, and its harmonics 2 to 5.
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
      --csv              a logarithmic sweep: print its response as CSV
                         instead of the report, a row a band
      --plot FILE        draw the response (the spectrum for a tone) into
                         FILE, a PNG or an SVG by its ending
      --impulse FILE.wav a logarithmic sweep: also write its impulse
                         response as 32-bit float WAV
  -h, --help             this help, then exit 0
)";

namespace {

constexpr const char* kCommand = "measure";

struct MeasureRequest {
  std::vector<std::string> signalArguments;  // for the generator's reader
  std::optional<std::string> input, plot, impulse;
  bool json = false, csv = false, listInputs = false, help = false;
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
    } else if (argument == "--csv") {
      request.csv = true;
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
      if (!measurement::IsPlotName(*plot))
        throw UsageError("--plot: '" + *plot + "' is not a file name ending in .png or .svg");
      request.plot = plot;
    } else if (const auto impulse = value("--impulse")) {
      if (!measurement::IsImpulseName(*impulse))
        throw UsageError("--impulse: '" + *impulse + "' is not a file name ending in .wav");
      request.impulse = impulse;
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

// What measure prints: one JSON object, or the report.
std::string Report(const measurement::PathMeasurement& m, const MeasureRequest& request) {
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
  if (request.json && request.csv) throw UsageError("--csv: cannot be given with --json");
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

  const SignalDefinition parameters = ReadToneTexts(signal.tone, format);
  // A response is measured from a logarithmic sine sweep alone.
  const ToneSource* const tone = ToneOf(parameters);
  const bool sweep = tone && IsLogarithmic(tone->Law) && tone->Waveform == Waveform::kSine;
  if ((request.csv || request.impulse) && !sweep)
    throw UsageError(std::string(request.csv ? "--csv" : "--impulse") +
                     ": needs a logarithmic sine sweep (-s F0:F1 --log)");
  const measurement::PathMeasurement m = measurement::MeasurePath(
      {parameters, format, &output, inputs.get(), input.name, *request.input});
  const std::optional<analysis::SweepResponse>& response = m.recording.response;
  if ((request.csv || request.impulse) && !response)
    throw Error("The sweep is too short for its response to be measured");

  // The measurement is printed before the plot and the impulse response are
  // written: a file that cannot be saved does not lose it.
  const std::string report = request.csv ? ResponseCsv(*response) : Report(m, request);
  if (!request.plot && !request.impulse) return report;
  os::OutputFile standardOutput = os::OutputFile::StandardOutput();
  WriteAll(standardOutput, "standard output",
           {Bytes(reinterpret_cast<const std::uint8_t*>(report.data()), report.size())});
  if (request.impulse) measurement::SaveImpulseResponses({response}, m.rate, *request.impulse);
  if (request.plot) {
    measurement::Plot plot;
    if (response)
      plot.panels = measurement::ResponsePanels(*response);
    else
      plot.panels = {measurement::SpectrumPanel(
          m.aligned, m.rate,
          m.recording.tone ? std::optional(m.recording.tone->frequency) : std::nullopt)};
    measurement::SavePlot(plot, *request.plot);
  }
  return "";
}

}  // namespace sonavel::cli
