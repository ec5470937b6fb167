#include "cli/analyze_command.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/analyze_file.h"
#include "cli/analysis_report.h"
#include "cli/command_line.h"
#include "cli/option_words.h"
#include "cli/response_csv.h"
#include "files/file_output.h"
#include "measurement/cairo/plot_drawing.h"
#include "measurement/file_plots.h"
#include "measurement/impulse_file.h"
#include "os/output_file.h"
#include "signal/error.h"

namespace sonavel::cli {

const char* const kAnalyzeUsage =
    R"(sonavel-cli analyze [OPTIONS] FILE...
Measures recordings: WAV and FLAC files, or raw PCM with --rate, --bits or
--channel. Per file its format and length; per channel the peak and RMS in
dBFS, the DC offset, the samples at full scale, and for a steady tone its
frequency, THD (harmonics 2 to 10), THD+N, noise floor, SNR and SINAD, and
with a tone at -60 dBFS the dynamic range; for a pair of tones their IMD
(SMPTE/DIN or CCIF/DFD), for a multitone each tone's level and the noise
between them, and in two channels with a tone on one, the crosstalk.
      --json             print one JSON object instead of the report
      --bandwidth LO:HI  the band THD+N, SNR, SINAD and dynamic range are read
                         in, whole Hz (default 20:20000, the standard low-pass;
                         no higher than half the rate)
      --weighting W      none (the default), A or 468 (ITU-R 468) weighting of
                         that noise and distortion
  -r, --rate HZ          raw PCM: samples a second, 1 to 768000 (default 44100)
  -b, --bits ENC         raw PCM: 16, 24 or 32 (signed little-endian
                         integers) or float (32-bit) (default 16)
  -c, --channel WHICH    raw PCM: 1 or mono for one channel (the default);
                         2, left, right or both for two, interleaved
      --polarity         also each channel's polarity: FILE is a recording
                         of the polarity pulse (sonavel-cli -w polarity),
                         read over its first 10 s: positive, inverted, no
                         polarity pulse, or unclear
      --response REF     FILE is a recording of the logarithmic sweep REF:
                         also its delay, its response in 1/24 octaves from
                         20 Hz to 20 kHz relative to 1 kHz with its phase
                         and group delay, and its harmonic distortion, 2nd
                         to 5th
      --csv              with --response: print the response as CSV instead
                         of the report, a row a band of each channel
      --impulse OUT.wav  with --response: also write the impulse response
                         of FILE's channels as 32-bit float WAV
      --plot OUT         also draw the response (with --response) or each
                         channel's spectrum into OUT, a PNG or an SVG by its
                         ending
  -h, --help             this help, then exit 0
)";

namespace {

constexpr const char* kCommand = "analyze";
constexpr int kJson = 1000;
constexpr int kResponse = 1001;
constexpr int kPolarity = 1002;
constexpr int kBandwidth = 1003;
constexpr int kWeighting = 1004;
constexpr int kCsv = 1005;
constexpr int kImpulse = 1006;
constexpr int kPlot = 1007;
constexpr int kRate = 'r';
constexpr int kBits = 'b';
constexpr int kChannel = 'c';
constexpr int kMaxRate = 768000;

// clang-format off
const option kOptions[] = {
    {"json", no_argument, nullptr, kJson},
    {"response", required_argument, nullptr, kResponse},
    {"polarity", no_argument, nullptr, kPolarity},
    {"bandwidth", required_argument, nullptr, kBandwidth},
    {"weighting", required_argument, nullptr, kWeighting},
    {"csv", no_argument, nullptr, kCsv},
    {"impulse", required_argument, nullptr, kImpulse},
    {"plot", required_argument, nullptr, kPlot},
    {"rate", required_argument, nullptr, kRate},
    {"bits", required_argument, nullptr, kBits},
    {"channel", required_argument, nullptr, kChannel},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
// clang-format on
constexpr const char* kShortOptions = ":r:b:c:h";

std::string LongName(int value) {
  return cli::LongName(kOptions, value);
}

[[noreturn]] void Reject(int option, const std::string& value, const std::string& what) {
  cli::Reject(kOptions, option, value, what);
}

}  // namespace

bool IsAnalyzeCommand(int argc, char* argv[]) {
  return argc > 1 && std::strcmp(argv[1], kCommand) == 0;
}

std::string Analyze(int argc, char* argv[]) {
  bool json = false, csv = false;
  bool polarity = false;
  std::optional<std::string> reference, impulse, plot;
  analysis::NoiseBand band;
  bool help = false;  // given after every value is checked, as for the generator
  std::optional<analysis::RawFormat> raw;
  const auto rawFormat = [&]() -> analysis::RawFormat& {
    if (!raw) raw = analysis::RawFormat{};
    return *raw;
  };

  opterr = 0;
  optind = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, kShortOptions, kOptions, nullptr);
    if (c == -1) break;
    const std::string value = optarg != nullptr ? optarg : "";
    switch (c) {
      case kJson:
        json = true;
        break;
      case kPolarity:
        polarity = true;
        break;
      case kResponse:
        if (value.empty()) Reject(c, value, "a file name");
        reference = value;
        break;
      case kCsv:
        csv = true;
        break;
      case kImpulse:
        if (!measurement::IsImpulseName(value)) Reject(c, value, "a file name ending in .wav");
        impulse = value;
        break;
      case kPlot:
        if (!measurement::IsPlotName(value)) Reject(c, value, "a file name ending in .png or .svg");
        plot = value;
        break;
      case kBandwidth: {
        const std::size_t colon = value.find(':');
        const std::optional<std::int64_t> low =
            WholeNumberIn(std::string_view(value).substr(0, colon), 0, kMaxRate / 2);
        const std::optional<std::int64_t> high =
            colon == std::string::npos
                ? std::nullopt
                : WholeNumberIn(std::string_view(value).substr(colon + 1), 1, kMaxRate / 2);
        if (!low || !high || *low >= *high)
          Reject(c, value,
                 "LO:HI, whole Hz from 0 to " + std::to_string(kMaxRate / 2) + " with LO below HI");
        band.low = static_cast<double>(*low);
        band.high = static_cast<double>(*high);
        break;
      }
      case kWeighting: {
        const std::optional<analysis::Weighting> weighting = analysis::WeightingNamed(value);
        if (!weighting) Reject(c, value, "none, A or 468");
        band.weighting = *weighting;
        break;
      }
      case kRate: {
        const std::optional<std::int64_t> rate = WholeNumberIn(value, 1, kMaxRate);
        if (!rate) Reject(c, value, "a whole number from 1 to " + std::to_string(kMaxRate));
        rawFormat().rate = static_cast<int>(*rate);
        break;
      }
      case kBits: {
        const std::optional<std::int64_t> bits = WholeNumberIn(value, 16, 32);
        if (value == "float") {
          rawFormat().bits = 32;
          rawFormat().isFloat = true;
        } else if (bits && (*bits == 16 || *bits == 24 || *bits == 32)) {
          rawFormat().bits = static_cast<int>(*bits);
          rawFormat().isFloat = false;
        } else {
          Reject(c, value, "16, 24, 32 or float");
        }
        break;
      }
      case kChannel: {
        // The generator's words for what it writes: mono is one channel,
        // a tone on the left, the right or both is two.
        if (value == "1" || value == "mono")
          rawFormat().channels = 1;
        else if (value == "2" || value == "left" || value == "right" || value == "both")
          rawFormat().channels = 2;
        else
          Reject(c, value, "1, 2, mono, left, right or both");
        break;
      }
      case 'h':
        help = true;
        break;
      case ':':
        throw UsageError(LongName(optopt) + ": a value is missing");
      default: {  // '?'
        if (optopt == kJson || optopt == kPolarity || optopt == kCsv || optopt == 'h')
          throw UsageError(LongName(optopt) + ": takes no value");
        throw UsageError("unknown option '" +
                         (optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt))
                                      : std::string(argv[optind - 1])) +
                         "'");
      }
    }
  }
  if (help) return kAnalyzeUsage;
  if (optind >= argc) throw UsageError(std::string(kCommand) + ": no FILE given");
  if (json && csv) throw UsageError("--csv: cannot be given with --json");
  if ((csv || impulse) && !reference)
    throw UsageError(LongName(csv ? kCsv : kImpulse) + ": needs --response REF");
  if ((impulse || plot) && argc - optind > 1)
    throw UsageError(LongName(impulse ? kImpulse : kPlot) + ": takes one FILE");

  std::optional<analysis::SweepReference> sweep;
  if (reference) sweep = analysis::ReadSweepReference(*reference, raw);
  std::vector<analysis::FileAnalysis> files;
  for (int i = optind; i < argc; ++i) {
    files.push_back(analysis::AnalyzeFile(argv[i], raw, sweep ? &*sweep : nullptr, band));
    if (!polarity) continue;
    const std::vector<analysis::PolarityOutcome> outcomes =
        analysis::ReadFilePolarity(argv[i], raw);
    for (std::size_t c = 0; c < outcomes.size() && c < files.back().channels.size(); ++c)
      files.back().channels[c].polarity = outcomes[c];
  }
  const std::string report = csv    ? FilesResponseCsv(files)
                             : json ? JsonReport(files, sweep.has_value())
                                    : HumanReport(files, sweep.has_value());
  if (!impulse && !plot) return report;
  // What was measured is printed before anything is written: a file that
  // cannot be saved does not lose it.
  os::OutputFile standardOutput = os::OutputFile::StandardOutput();
  WriteAll(standardOutput, "standard output",
           {Bytes(reinterpret_cast<const std::uint8_t*>(report.data()), report.size())});
  const analysis::FileAnalysis& file = files.front();
  const bool silent = std::none_of(file.channels.begin(), file.channels.end(),
                                   [](const auto& channel) { return channel.response; });
  if (sweep && silent)
    throw Error(std::string(impulse ? "The impulse response" : "The plot") +
                " cannot be made: every channel of " + file.path + " is silent");
  if (impulse) {
    std::vector<std::optional<analysis::SweepResponse>> responses;
    for (const analysis::ChannelAnalysis& channel : file.channels)
      responses.push_back(channel.response);
    measurement::SaveImpulseResponses(responses, file.format.rate, *impulse);
  }
  if (plot) {
    measurement::Plot picture;
    picture.panels =
        sweep ? measurement::FileResponsePanels(file) : measurement::FileSpectrumPanels(file, raw);
    measurement::SavePlot(picture, *plot);
  }
  return "";
}

}  // namespace sonavel::cli
