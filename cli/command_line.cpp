#include "cli/command_line.h"

#include <getopt.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "audio/backends.h"
#include "cli/option_words.h"
#include "signal/channel_map.h"
#include "signal/error.h"
#include "signal/exact_sample.h"
#include "signal/noise.h"
#include "signal/signal_format.h"
#include "signal/waveform.h"
#include "texts/text_readers.h"

namespace sonavel::cli {

const char* const kUsage =
    R"(sonavel-cli [OPTIONS]
sonavel-cli analyze [--json] FILE...   (sonavel-cli analyze --help)
sonavel-cli measure [OPTIONS] --input INPUT   (sonavel-cli measure --help)
  -w, --wave NAME        sine (default) | square | triangular | white |
                         pink | brown | pink-rp200 (SMPTE RP 200's pink
                         noise: 22 Hz..22 kHz, -20 dBFS RMS unless -l, its
                         crest factor told), or a periodic signal:
                         multitone | imd | burst | square-bl |
                         triangle-bl | mls | polarity
      --tones N|LIST     multitone: N tones from 20 Hz to 20 kHz, or the
                         list F,F,... in whole hertz (default the 31 third
                         octaves, 20 Hz to 20 kHz); its crest factor is told
      --imd PAIR         the two tones of -w imd (implied): smpte or din
                         (60 Hz and 7 kHz at 4:1, the default), ccif or dfd
                         (19 and 20 kHz at 1:1), or F1:F2:RATIO
      --burst C:GAP      burst: C cycles (decimals allowed) of --freq under
                         a Hann window, then GAP ms of silence, repeated
                         (default 6.5:100)
      --order N          mls: the sequence's order, 10 to 20 (default 16);
                         it lasts one period (2^N-1 samples) unless -d
  -f, --freq HZ          constant tone at HZ, 1 to half the rate (default 1000)
  -s, --sweep F0:F1      linear sweep instead of --freq: a sine goes from F0
                         to F1, a square or triangular wave from F0 to 2*F1-F0
      --log              with --sweep: logarithmic (exponential) sweep from
                         F0 to F1 for every wave; --sync: its synchronised
                         form, whose harmonics line up in phase, lasting
                         as its whole number of cycles gives (told)
  -d, --duration SECONDS length, up to three decimals (default 1, 3 for a
                         sweep)
  -l, --level DB         amplitude in dB, -100 to 0, decimals allowed
                         (default 0); for a noise, its RMS in dBFS
  -r, --rate HZ          44100 (default) | 48000 | 88200 | 96000 | 176400 |
                         192000
  -b, --bits ENC         16 (default) | 24 | 32 | float
  -c, --channel MAP      mono (default) | left | right | both: one channel,
                         or the signal on the front left, right or both;
                         or every channel of a map: stereo | 2.1 | quad |
                         5.0 | 5.1 | 6.1 | 7.1, a count from 1 to 18, or
                         speakers in WAV's order, e.g. FL,FR,FC,LFE (FL FR
                         FC LFE BL BR FLC FRC BC SL SR TC TFL TFC TFR TBL
                         TBC TBR)
      --walk             play the signal on each sounding channel in turn,
                         for --duration each (its --fade at each end),
                         naming the channel on standard error as its turn
                         begins (a file: the turns one after the other)
      --band LO:HI       with a noise: limit it to LO..HI Hz, at least an
                         octave (pink, brown: 20 Hz..20 kHz unless given)
      --seed N           with a noise: the noise's seed (default 1)
      --fade MS          raised-cosine fade in and out, in milliseconds
                         (default 0)
  -o, --output FILE      write the signal: FILE ending in .wav gets a WAV
                         header, .flac is FLAC (16 or 24 bits), any other
                         name is raw PCM; "-" writes raw PCM to standard
                         output
  -p, --play             play the signal (the default when no --output is
                         given)
      --loop             with --play: repeat seamlessly until interrupted
                         (Ctrl+C or SIGTERM); a tone plays whole cycles,
                         a noise is periodic in its loop
  -D, --device DEV       output device: its number or its exact name from
                         --list-devices, or the server's name of the sink;
                         with --backend alsa, an ALSA device name (default,
                         hw:..., plughw:...)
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

constexpr int kLoop = 1000;
constexpr int kListDevices = 1001;
constexpr int kBackend = 1002;
constexpr int kLog = 1003;
constexpr int kSync = 1004;
constexpr int kBand = 1005;
constexpr int kSeed = 1006;
constexpr int kFade = 1007;
constexpr int kWalk = 1008;
constexpr int kTones = 1009;
constexpr int kImd = 1010;
constexpr int kBurst = 1011;
constexpr int kOrder = 1012;

const option kOptions[] = {
    {"wave", required_argument, nullptr, 'w'},
    {"freq", required_argument, nullptr, 'f'},
    {"sweep", required_argument, nullptr, 's'},
    {"log", no_argument, nullptr, kLog},
    {"sync", no_argument, nullptr, kSync},
    {"duration", required_argument, nullptr, 'd'},
    {"level", required_argument, nullptr, 'l'},
    {"rate", required_argument, nullptr, 'r'},
    {"bits", required_argument, nullptr, 'b'},
    {"channel", required_argument, nullptr, 'c'},
    {"band", required_argument, nullptr, kBand},
    {"seed", required_argument, nullptr, kSeed},
    {"fade", required_argument, nullptr, kFade},
    {"walk", no_argument, nullptr, kWalk},
    {"tones", required_argument, nullptr, kTones},
    {"imd", required_argument, nullptr, kImd},
    {"burst", required_argument, nullptr, kBurst},
    {"order", required_argument, nullptr, kOrder},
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
constexpr const char* kShortOptions = ":w:f:s:d:l:r:b:c:o:pD:hV";

std::string LongName(int value) {
  return cli::LongName(kOptions, value);
}

[[noreturn]] void Reject(int option, const std::string& value, const std::string& what) {
  cli::Reject(kOptions, option, value, what);
}

// Plain decimal digits whose value lies in [low, high].
bool IsWholeNumberIn(std::string_view text, std::int64_t low, std::int64_t high) {
  return WholeNumberIn(text, low, high).has_value();
}

// Digits, then "." and one to three decimals or nothing: the value in
// thousandths, or -1.
std::int64_t ThousandthsOf(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (!IsWholeNumberIn(whole, 0, 999999999) ||
      (point != std::string_view::npos && (decimals.empty() || decimals.size() > 3)))
    return -1;
  std::int64_t value = 0;
  for (const char c : whole) value = value * 10 + (c - '0');
  int places = 0;
  for (const char c : decimals) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    ++places;
  }
  for (; places < 3; ++places) value *= 10;
  return value;
}

// "a, b, c" of the keys of a list.
template <typename List>
std::string KeysOf(const List& list) {
  std::string keys;
  for (const auto& entry : list) keys += (keys.empty() ? "" : ", ") + std::string(entry.key);
  return keys;
}

std::string RateKeys() {
  std::string keys;
  for (const int rate : kSampleRates) keys += (keys.empty() ? "" : ", ") + std::to_string(rate);
  return keys;
}

// LO:HI, or none.
std::optional<std::pair<std::string_view, std::string_view>> PairOf(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::make_pair(text.substr(0, colon), text.substr(colon + 1));
}

}  // namespace

Request ReadCommandLine(int argc, char* argv[]) {
  Request request;
  bool playAsked = false;
  bool logAsked = false;
  std::optional<std::string> frequency;
  std::optional<std::string> sweep;
  std::optional<std::string> duration;
  std::optional<std::string> band;
  std::optional<std::string> seed;
  std::optional<std::string> fade;
  std::optional<std::string> tones;
  std::optional<std::string> imd;
  std::optional<std::string> burst;
  std::optional<std::string> order;
  std::optional<PeriodicKind> periodic;
  bool waveGiven = false;
  bool levelGiven = false;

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
        waveGiven = true;
        periodic.reset();
        for (const WaveformName& w : kWaveforms) {
          if (w.key == value) {
            request.tone.waveform = w.waveform;
            known = true;
          }
        }
        request.tone.brown = value == "brown";
        request.referencePink = value == "pink-rp200";
        if (request.referencePink) {
          request.tone.waveform = Waveform::kPinkNoise;
          known = true;
        }
        if (request.tone.brown) {
          request.tone.waveform = Waveform::kWhiteNoise;
          known = true;
        }
        for (const PeriodicKindName& p : kPeriodicKinds) {
          if (p.key == value) {
            request.tone.waveform = Waveform::kSine;
            periodic = p.kind;
            known = true;
          }
        }
        if (!known)
          Reject(c, value,
                 "one of " + KeysOf(kWaveforms) + ", brown, pink-rp200, " + KeysOf(kPeriodicKinds));
        break;
      }
      case kTones:
        if (!ReadTones(value))
          Reject(c, value,
                 "a count of tones from 1 to 200 that fall on distinct hertz, or a list of whole "
                 "hertz such as 100,1000,10000");
        tones = value;
        break;
      case kImd:
        if (!ReadImdPair(value)) Reject(c, value, "smpte, din, ccif, dfd or F1:F2:RATIO");
        imd = value;
        break;
      case kBurst:
        if (!ReadToneBurst(value, 1000))
          Reject(c, value,
                 "CYCLES:GAP_MS, cycles from 0.001 to 1000 with up to three decimals and a gap "
                 "of whole milliseconds up to 20000");
        burst = value;
        break;
      case kOrder:
        if (!IsWholeNumberIn(value, 10, 20)) Reject(c, value, "a whole number from 10 to 20");
        order = value;
        break;
      case 'f':
        frequency = value;
        break;
      case 's':
        sweep = value;
        break;
      case kLog:
        logAsked = true;
        request.tone.logarithmic = true;
        break;
      case kSync:
        request.tone.synchronised = true;
        break;
      case 'd':
        duration = value;
        break;
      case 'l': {
        levelGiven = true;
        const std::optional<long double> level = ReadWellFormedRealNumber(value);
        if (!level || !(*level >= -100.0L && *level <= 0.0L))
          Reject(c, value, "a number from -100 to 0");
        request.tone.level = value;
        break;
      }
      case 'r':
        if (!IsWholeNumberIn(value, 1, 1000000) || !IsSampleRate(std::stoi(value)))
          Reject(c, value, "one of " + RateKeys());
        request.tone.rate = value;
        break;
      case 'b': {
        bool known = false;
        for (const EncodingName& e : kEncodings) known = known || value == e.key;
        if (!known) Reject(c, value, "one of " + KeysOf(kEncodings));
        request.tone.bits = value;
        break;
      }
      case 'c':
        try {
          request.tone.channel = ReadChannelMap(value);
        } catch (const Error& error) {
          throw UsageError(LongName(c) + ": " + error.Message());
        }
        break;
      case kWalk:
        request.walk = true;
        break;
      case kBand:
        band = value;
        break;
      case kSeed:
        if (value.empty() || value.size() > 20 ||
            value.find_first_not_of("0123456789") != std::string::npos ||
            (value.size() == 20 && value > "18446744073709551615"))
          Reject(c, value, "a whole number from 0 to 18446744073709551615");
        seed = value;
        break;
      case kFade:
        if (!IsWholeNumberIn(value, 0, 100000000))
          Reject(c, value, "a whole number of milliseconds from 0 to 100000000");
        fade = value;
        break;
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
        // A build with no backend to choose takes any name, and refuses it
        // when it plays.
        if (!FindSoundBackend(value) && !SoundBackendNames().empty())
          Reject(c, value, SoundBackendNames());
        request.backend = value;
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

  // The values whose range is the format's: frequencies up to half the rate,
  // durations that one buffer of the format holds.
  const SignalFormat format = ReadSignalFormat(request.tone);
  const int highest = format.sampleRate / 2;
  const std::string frequencyRule = "a whole number from 1 to " + std::to_string(highest);
  if (frequency && !IsWholeNumberIn(*frequency, 1, highest)) Reject('f', *frequency, frequencyRule);
  if (sweep) {
    const auto pair = PairOf(*sweep);
    if (!pair || !IsWholeNumberIn(pair->first, 1, highest) ||
        !IsWholeNumberIn(pair->second, 1, highest))
      Reject('s', *sweep, "F0:F1, each " + frequencyRule);
  }
  // A looped signal is held whole, each turn of its walk; any other is made
  // block by block, as long as its samples can be counted.
  const std::int64_t turns =
      request.walk ? std::popcount(request.tone.channel.SoundingChannels()) : 1;
  const std::int64_t maxDuration = request.loop ? MaxDurationSeconds(format) / turns
                                                : std::int64_t{INT32_MAX} / format.sampleRate;
  const std::int64_t thousandths = duration ? ThousandthsOf(*duration) : 0;
  if (duration && (thousandths < 1 || thousandths > maxDuration * 1000))
    Reject('d', *duration,
           "a number from 0.001 to " + std::to_string(maxDuration) + " with up to three decimals");
  std::int64_t bandLow = 0;
  std::int64_t bandHigh = 0;
  if (band) {
    const auto pair = PairOf(*band);
    if (!pair || !IsWholeNumberIn(pair->first, 1, highest) ||
        !IsWholeNumberIn(pair->second, 1, highest) ||
        (bandLow = std::stoll(std::string(pair->first))) >=
            (bandHigh = std::stoll(std::string(pair->second))))
      Reject(kBand, *band, "LO:HI with LO below HI, each " + frequencyRule);
  }
  if (request.action != Request::Action::kRun) return request;

  // A periodic signal: its options, and none of a tone's or a noise's that it
  // does not take.
  if (imd && !waveGiven) periodic = PeriodicKind::kImd;
  const auto needs = [&](const std::optional<std::string>& given, int option, PeriodicKind kind,
                         const char* wave) {
    if (given && periodic != kind) throw UsageError(LongName(option) + " needs -w " + wave);
  };
  needs(tones, kTones, PeriodicKind::kMultitone, "multitone");
  needs(imd, kImd, PeriodicKind::kImd, "imd");
  needs(burst, kBurst, PeriodicKind::kBurst, "burst");
  needs(order, kOrder, PeriodicKind::kMls, "mls");
  if (periodic) {
    std::string name;
    for (const PeriodicKindName& p : kPeriodicKinds)
      if (p.kind == *periodic) name = p.key;
    if (sweep) throw UsageError("--sweep: -w " + name + " is not swept");
    if (frequency && !TakesFrequency(*periodic))
      throw UsageError("--freq: -w " + name + " has frequencies of its own");
    PeriodicTexts texts;
    texts.kind = *periodic;
    if (tones) texts.tones = *tones;
    if (imd) texts.imd = *imd;
    if (burst) texts.burst = *burst;
    if (order) texts.order = *order;
    request.periodic = texts;
    switch (*periodic) {
      case PeriodicKind::kMultitone:
        request.periodicOption = "--tones";
        break;
      case PeriodicKind::kImd:
        request.periodicOption = "--imd";
        break;
      case PeriodicKind::kBurst:
        request.periodicOption = "--burst";
        break;
      case PeriodicKind::kMls:
        request.periodicOption = "--order";
        break;
      default:
        request.periodicOption = "--freq";
        break;
    }
  }
  request.durationGiven = duration.has_value();

  const bool noise = IsNoise(request.tone.waveform);
  if (frequency && sweep) throw UsageError("--freq and --sweep cannot be used together");
  if (noise && frequency) throw UsageError("--freq: a noise has no frequency");
  if (noise && sweep) throw UsageError("--sweep: a noise has no frequency");
  if (!noise && band) throw UsageError("--band: only a noise (white, pink or brown) has a band");
  const std::string narrow = NarrowBandMessage(
      static_cast<std::int32_t>(bandLow), static_cast<std::int32_t>(bandHigh), format.sampleRate);
  if (!narrow.empty()) throw UsageError(LongName(kBand) + ": " + narrow);
  if (!noise && seed) throw UsageError("--seed: only a noise (white, pink or brown) has a seed");
  if (logAsked && !sweep) throw UsageError("--log needs --sweep");
  if (request.tone.synchronised && !logAsked) throw UsageError("--sync needs --log");
  if (request.periodic && TakesFrequency(request.periodic->kind) && frequency &&
      std::stoll(*frequency) == highest)
    throw UsageError("--freq: a tone of " + *frequency +
                     " Hz is not between 1 Hz and half the rate (" + std::to_string(highest) +
                     " Hz)");
  if (request.tone.waveform == Waveform::kSine && !request.periodic) {
    const auto pair = sweep ? PairOf(*sweep) : std::nullopt;
    if ((frequency && std::stoll(*frequency) == highest) ||
        (pair && std::stoll(std::string(pair->first)) == highest &&
         std::stoll(std::string(pair->second)) == highest))
      throw UsageError(LongName(sweep ? 's' : 'f') + ": " + kSilentHalfRateSine);
  }
  request.tone.durationDecimals = true;
  request.tone.levelDecimals = true;
  if (sweep) {
    const std::size_t colon = sweep->find(':');
    request.tone.mode = ToneMode::kSweep;
    request.tone.initialFrequency = sweep->substr(0, colon);
    request.tone.finalFrequency = sweep->substr(colon + 1);
    request.tone.duration = duration.value_or("3");
  } else {
    request.tone.mode = ToneMode::kConstant;
    request.tone.frequency = noise ? "0" : frequency.value_or("1000");
    request.tone.duration = duration.value_or("1");
  }
  if (band) request.tone.band = *band;
  if (request.referencePink) {
    // SMPTE RP 200's pink noise: 22 Hz to 22 kHz, -20 dBFS RMS.
    if (band) throw UsageError("--band: pink-rp200 has the band of its standard, 22:22000");
    request.tone.band = "22:22000";
    if (!levelGiven) request.tone.level = "-20";
  }
  if (seed) request.tone.seed = *seed;
  if (fade && request.loop && std::stoll(*fade) > 0)
    throw UsageError("--fade: a looped signal is never faded");
  if (fade) {
    // The fade at each end fits in half the signal.
    const std::int64_t signal = ThousandthsOf(request.tone.duration);
    if (std::stoll(*fade) * 2 > signal)
      throw UsageError("--fade: '" + *fade + "' ms is longer than half the signal (" +
                       std::to_string(signal / 2) + " ms)");
    request.tone.fade = *fade;
  }
  request.play = playAsked || !request.output;
  if (request.loop && !request.play) throw UsageError("--loop needs --play");
  if (request.device && !request.play) throw UsageError("--device needs --play");
  return request;
}

}  // namespace sonavel::cli
