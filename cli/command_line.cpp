#include "cli/command_line.h"

#include <getopt.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "synthesis/text_readers.h"
#include "synthesis/waveform.h"

namespace sonavel::cli {

const char* const kUsage =
    R"(sonavel-cli [OPTIONS]
  -w, --wave NAME        sine | square | triangular (default sine)
  -f, --freq HZ          constant tone at HZ, 1 to 22050 (default 1000)
  -s, --sweep F0:F1      linear sweep instead of --freq: a sine goes from F0
                         to F1, a square or triangular wave from F0 to 2*F1-F0
  -d, --duration SECONDS length in whole seconds (default 1 for a tone,
                         3 for a sweep)
  -l, --level DB         amplitude in dB, -100 to 0, decimals allowed
                         (default 0)
  -o, --output FILE      write the signal: FILE ending in .wav gets a WAV
                         header, any other name is raw PCM; "-" writes raw
                         PCM to standard output
  -p, --play             play the signal (the default when no --output is
                         given)
      --loop             with --play: repeat seamlessly until interrupted
                         (Ctrl+C or SIGTERM)
  -D, --device DEV       output device: its number or its exact name from
                         --list-devices; with --backend alsa, an ALSA
                         device name (default, hw:..., plughw:...)
      --backend NAME     pulse (the sound server) or alsa (ALSA directly);
                         unless given, the sound server, or ALSA when no
                         sound server runs
      --list-devices     print one device a line, "N<TAB>name", the default
                         output first, then exit (with --backend alsa:
                         "NAME<TAB>description")
  -h, --help             usage, then exit 0
  -V, --version          the name and version, then exit 0
)";

namespace {

constexpr int kMaxFrequency = 22050;
// What one buffer of the signal's format holds, for playing; files take the
// same limit.
constexpr std::int32_t kMaxDuration = MaxDurationSeconds(kDefaultSignalFormat);
constexpr int kLoop = 1000;
constexpr int kListDevices = 1001;
constexpr int kBackend = 1002;

const option kOptions[] = {
    {"wave", required_argument, nullptr, 'w'},
    {"freq", required_argument, nullptr, 'f'},
    {"sweep", required_argument, nullptr, 's'},
    {"duration", required_argument, nullptr, 'd'},
    {"level", required_argument, nullptr, 'l'},
    {"output", required_argument, nullptr, 'o'},
    {"play", no_argument, nullptr, 'p'},
    {"loop", no_argument, nullptr, kLoop},
    {"device", required_argument, nullptr, 'D'},
    {"list-devices", no_argument, nullptr, kListDevices},
    {"backend", required_argument, nullptr, kBackend},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* kShortOptions = ":w:f:s:d:l:o:pD:hV";

std::string LongName(int value) {
  for (const option& o : kOptions)
    if (o.name != nullptr && o.val == value) return std::string("--") + o.name;
  return "-" + std::string(1, static_cast<char>(value));
}

[[noreturn]] void Reject(int option, const std::string& value, const std::string& what) {
  throw UsageError(LongName(option) + ": '" + value + "' is not " + what);
}

// Plain decimal digits whose value lies in [low, high].
bool IsWholeNumberIn(std::string_view text, std::int64_t low, std::int64_t high) {
  if (text.empty() || text.size() > 12) return false;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

// "sine, square, triangular".
std::string WaveformKeys() {
  std::string keys;
  for (const WaveformName& w : kWaveforms) keys += (keys.empty() ? "" : ", ") + std::string(w.key);
  return keys;
}

std::string FrequencyRule() {
  return "a whole number from 1 to " + std::to_string(kMaxFrequency);
}

}  // namespace

bool IsWavName(const std::string& fileName) {
  if (fileName.size() < 4) return false;
  std::string tail = fileName.substr(fileName.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".wav";
}

Request ReadCommandLine(int argc, char* argv[]) {
  Request request;
  bool playAsked = false;
  std::optional<std::string> frequency;
  std::optional<std::string> sweep;
  std::optional<std::string> duration;

  opterr = 0;
  optind = 0;  // a fresh scan, also when called again
  for (;;) {
    int index = -1;
    const int c = getopt_long(argc, argv, kShortOptions, kOptions, &index);
    if (c == -1) break;
    const std::string value = optarg != nullptr ? optarg : "";
    switch (c) {
      case 'w': {
        bool known = false;
        for (const WaveformName& w : kWaveforms) {
          if (w.key == value) {
            request.tone.waveform = w.waveform;
            known = true;
          }
        }
        if (!known) Reject(c, value, "one of " + WaveformKeys());
        break;
      }
      case 'f':
        if (!IsWholeNumberIn(value, 1, kMaxFrequency)) Reject(c, value, FrequencyRule());
        frequency = value;
        break;
      case 's': {
        const std::size_t colon = value.find(':');
        if (colon == std::string::npos ||
            !IsWholeNumberIn(std::string_view(value).substr(0, colon), 1, kMaxFrequency) ||
            !IsWholeNumberIn(std::string_view(value).substr(colon + 1), 1, kMaxFrequency))
          Reject(c, value, "F0:F1, each " + FrequencyRule());
        sweep = value;
        break;
      }
      case 'd':
        if (!IsWholeNumberIn(value, 1, kMaxDuration))
          Reject(c, value, "a whole number from 1 to " + std::to_string(kMaxDuration));
        duration = value;
        break;
      case 'l': {
        const std::optional<long double> level = ReadWellFormedRealNumber(value);
        if (!level || !(*level >= -100.0L && *level <= 0.0L))
          Reject(c, value, "a number from -100 to 0");
        request.tone.level = value;
        break;
      }
      case 'o':
        if (value.empty()) Reject(c, value, "a file name");
        request.output = value;
        break;
      case 'p':
        playAsked = true;
        break;
      case kLoop:
        request.loop = true;
        break;
      case 'D':
        request.device = value;
        break;
      case kBackend:
        if (value == "pulse")
          request.backend = Request::Backend::kPulse;
        else if (value == "alsa")
          request.backend = Request::Backend::kAlsa;
        else
          Reject(c, value, "pulse or alsa");
        break;
      case kListDevices:
        if (request.action == Request::Action::kRun) request.action = Request::Action::kListDevices;
        break;
      case 'h':
        request.action = Request::Action::kHelp;
        break;
      case 'V':
        if (request.action != Request::Action::kHelp) request.action = Request::Action::kVersion;
        break;
      case ':':
        throw UsageError(LongName(optopt) + ": a value is missing");
      default: {  // '?'
        const bool ours =
            optopt >= kLoop || (optopt > 0 && optopt != ':' && std::strchr(kShortOptions, optopt));
        if (ours) throw UsageError(LongName(optopt) + ": takes no value");
        // An unknown short option, even inside a group, is named alone.
        throw UsageError("unknown option '" +
                         (optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt))
                                      : std::string(argv[optind - 1])) +
                         "'");
      }
    }
  }
  if (optind < argc) throw UsageError("unexpected argument '" + std::string(argv[optind]) + "'");
  if (request.action != Request::Action::kRun) return request;

  if (frequency && sweep) throw UsageError("--freq and --sweep cannot be used together");
  if (sweep) {
    const std::size_t colon = sweep->find(':');
    request.tone.mode = ToneMode::kSweep;
    request.tone.initialFrequency = sweep->substr(0, colon);
    request.tone.finalFrequency = sweep->substr(colon + 1);
    request.tone.duration = duration.value_or("3");
  } else {
    request.tone.mode = ToneMode::kConstant;
    request.tone.frequency = frequency.value_or("1000");
    request.tone.duration = duration.value_or("1");
  }
  request.play = playAsked || !request.output;
  if (request.loop && !request.play) throw UsageError("--loop needs --play");
  if (request.device && !request.play) throw UsageError("--device needs --play");
  return request;
}

}  // namespace sonavel::cli
