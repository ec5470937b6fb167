// sonavel-cli measure on a private sound server: from a null sink to its
// monitor every sample comes back (transparent, with a latency); with the
// sink's volume lowered the gain is the volume's; a monitor the signal never
// reaches says so; and its inputs, plots and refusals.

#include <gtest/gtest.h>
#include <pulse/volume.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/cli/cli_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/pulse_server.h"
#include "tests/support/test_directory.h"

namespace sonavel::test {
namespace {

// Reads measure's JSON with Python's json module, checks its keys, and
// prints one "key=value" line per value (the recording's under "recording.";
// a list as its length).
constexpr const char* kFlatten = R"(
import json, sys
data = json.load(open(sys.argv[1], encoding="utf-8"))
keys = ["latency_ms", "transparent", "first_difference", "gain_db", "checked_percent",
        "recording"]
response = ["response", "h2", "h3", "h4", "h5", "delay_ms", "ir_ms"]
assert list(data) == keys, list(data)
# A sweep's keys close the recording's object, as they close a channel's in analyze.
recording = list(data["recording"])
assert recording[-len(response):] == response or not set(response) & set(recording), recording
for key, value in data.items():
    if isinstance(value, list):
        value = len(value)
    if key != "recording":
        print(f"{key}=" + json.dumps(value))
for key, value in data["recording"].items():
    if isinstance(value, list):
        value = len(value)
    print(f"recording.{key}=" + json.dumps(value))
)";

constexpr const char* kSinkA = "sonavel_test_a";

// A path of the test's own: sink A's monitor recorded by parec, passed
// through a filter, and played into another sink by pacat. The filter drops
// ("drop") or plays twice ("repeat") `count` samples from `at` samples after
// the first that sounds, or holds everything back by `count` samples
// ("delay"), or passes all ("none"). It makes the file `ready` once the
// first samples passed. Killed, it leaves both to end by themselves.
constexpr const char* kPathScript = R"(
import array, os, subprocess, sys
source, sink, mode = sys.argv[1:4]
at, count, ready = int(sys.argv[4]), int(sys.argv[5]), sys.argv[6:]
spec = ["--format=s16le", "--rate=44100", "--channels=1", "--raw"]
recorder = subprocess.Popen(["parec", "--device=" + source, "--latency-msec=20"] + spec,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
# A delaying path keeps its lag on the server, so that only a stall of the
# path longer than most of that lag could make it shorter.
latency = 200 + (count * 1000 // 44100 if mode == "delay" else 0)
player = subprocess.Popen(["pacat", "--device=" + sink, "--latency-msec=%d" % latency] + spec,
                          stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
n, first, skip, done, kept, odd = 0, None, 0, False, array.array("h"), b""
if mode == "delay":
    player.stdin.write(bytes(2 * count))
while True:
    data = os.read(recorder.stdout.fileno(), 4096)
    if not data:
        break
    data = odd + data
    odd = data[len(data) - len(data) % 2:]
    out = array.array("h")
    for v in array.array("h", data[:len(data) - len(odd)]):
        if first is None and v != 0:
            first = n
        if first is not None and not done and n - first == at:
            done = True
            if mode == "drop":
                skip = count
            elif mode == "repeat":
                out.extend(kept[-count:])
        if skip > 0:
            skip -= 1
        else:
            out.append(v)
        kept.append(v)
        if len(kept) > 4 * count:
            del kept[:2 * count]
        n += 1
    player.stdin.write(out.tobytes())
    player.stdin.flush()
    if ready:
        open(ready.pop(), "w").close()
)";

class CliMeasureTest : public InTestDirectory {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Measures with --json from sink A to `input`, returning the values.
  std::map<std::string, std::string> Json(std::vector<std::string> signal,
                                          const std::string& input = "sonavel_test_a.monitor") {
    std::vector<std::string> arguments = {"measure", "--json", "-D", "Sonavel Test Output A",
                                          "--input", input};
    arguments.insert(arguments.end(), signal.begin(), signal.end());
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return ReadBackByPython(dir_, kFlatten, run.out);
  }

  static double Number(const std::string& text) { return std::stod(text); }

  // Starts a path of the test's own (kPathScript) from sink A to sink B and
  // returns once samples pass it.
  std::unique_ptr<Command> StartPath(const std::string& mode, int at, int count) {
    std::ofstream(dir_ / "path.py") << kPathScript;
    const std::filesystem::path ready = dir_ / ("ready-" + std::to_string(++paths_));
    auto path = std::make_unique<Command>(
        std::vector<std::string>{"python3", Path("path.py"), "sonavel_test_a.monitor",
                                 "sonavel_test_b", mode, std::to_string(at), std::to_string(count),
                                 ready.string()},
        Command::InBackground{});
    while (!std::filesystem::exists(ready) && path->Running())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(path->Running());
    return path;
  }

  PulseServer server_;
  int paths_ = 0;
};

TEST_F(CliMeasureTest, ANullSinkToItsMonitorIsTransparentWithALatency) {
  auto values = Json({"-f", "997", "-d", "1", "-l", "-6"});
  EXPECT_EQ(values["transparent"], "true");
  EXPECT_EQ(values["first_difference"], "null");
  EXPECT_EQ(values["gain_db"], "0.0");
  const double latency = Number(values["latency_ms"]);
  EXPECT_GT(latency, 0);
  EXPECT_NEAR(Number(values["recording.frequency_hz"]), 997, 0.01);
  EXPECT_NEAR(Number(values["recording.peak_dbfs"]), -6, 0.01);
  EXPECT_EQ(values.count("recording.response"), 0u) << "a tone has no response";

  // The report says the same for people.
  const CommandOutput run = RunCli(
      {"measure", "-D", "Sonavel Test Output A", "--input", "sonavel_test_a.monitor", "-f", "440"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  transparent: yes\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  latency: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("440.000 Hz"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  checked: 100.0 % of the signal\n"), std::string::npos) << run.out;
  // How long the recording ran past the signal's end: from none to a piece
  // of the recording (40 ms) and what a path's lag adds, never less.
  const std::size_t past = run.out.find("  recorded past the signal: ");
  ASSERT_NE(past, std::string::npos) << run.out;
  EXPECT_GE(std::stod(run.out.substr(past + 28)), 0) << run.out;
}

// A plain null sink renders ahead and rewinds when a stream starts, which
// garbles what its monitor's recorders already had: measure records from
// before its first sample plays, so that the rewind meets silence. Every
// run is transparent, a tone's as a sweep's.
TEST_F(CliMeasureTest, APlainRewindingSinkIsTransparent) {
  server_.AddSink({"sonavel_test_plain", "Sonavel Plain Output", 44100, "s16le", 1, true});
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    const std::vector<std::string> signal =
        run % 2 == 0 ? std::vector<std::string>{"-f", "997", "-l", "-6"}
                     : std::vector<std::string>{"-s", "20:20000", "--log", "-d", "1", "-l", "-6"};
    std::vector<std::string> arguments = {
        "measure", "--json", "-D", "sonavel_test_plain", "--input", "sonavel_test_plain.monitor"};
    arguments.insert(arguments.end(), signal.begin(), signal.end());
    const CommandOutput measured = RunCli(arguments);
    ASSERT_EQ(measured.exitCode, 0) << measured.err;
    auto values = ReadBackByPython(dir_, kFlatten, measured.out);
    EXPECT_EQ(values["transparent"], "true") << measured.out;
  }
}

// A logarithmic sweep adds what analyze --response gives: through the null
// sink, a response flat to 20 kHz (the JSON's lists are counted here).
TEST_F(CliMeasureTest, ALogarithmicSweepGivesTheResponse) {
  auto values = Json({"-s", "20:20000", "--log", "-d", "2", "-l", "-6"});
  EXPECT_EQ(values["transparent"], "true");
  // 1/24 octaves from 20.86 Hz to 20 kHz.
  EXPECT_EQ(values["recording.response"], "237");
  EXPECT_NE(values["recording.h2"], "null");
  EXPECT_NEAR(Number(values["recording.delay_ms"]), 0, 0.05) << "aligned already";
  EXPECT_EQ(values["recording.frequency_hz"], "null");

  const CommandOutput run =
      RunCli({"measure", "--json", "-D", "Sonavel Test Output A", "--input",
              "sonavel_test_a.monitor", "-s", "20:20000", "--log", "-d", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Every band's level: 0.000 or -0.000 dB.
  const std::size_t from = run.out.find("\"response\":[");
  const std::string response = run.out.substr(from, run.out.find(']', from) - from);
  std::size_t bands = 0;
  for (std::size_t at = response.find("\"db\":"); at != std::string::npos;
       at = response.find("\"db\":", at + 1), ++bands)
    EXPECT_NEAR(std::stod(response.substr(at + 5)), 0, 0.01) << response.substr(at - 20, 40);
  EXPECT_EQ(bands, 237u);
}

// Through a path that changes nothing, a sweep's response as CSV and its
// impulse response are what analyze gives of the sweep itself, byte for
// byte; the report is not printed beside the CSV; the plot is drawn too.
TEST_F(CliMeasureTest, ASweepsCsvAndImpulseAreWhatAnalyzeGivesOfTheSweep) {
  const std::vector<std::string> sweep = {"-s", "20:20000", "--log", "-d", "2", "-l", "-6"};
  std::vector<std::string> measure = {
      "measure", "-D",        "Sonavel Test Output A", "--input", "sonavel_test_a.monitor",
      "--csv",   "--impulse", Path("measured.wav"),    "--plot",  Path("response.png")};
  measure.insert(measure.end(), sweep.begin(), sweep.end());
  const CommandOutput measured = RunCli(measure);
  ASSERT_EQ(measured.exitCode, 0) << measured.err;
  std::vector<std::string> make = sweep;
  make.insert(make.end(), {"-o", Path("sweep.wav")});
  ASSERT_EQ(RunCli(make).exitCode, 0);
  const CommandOutput analyzed = RunCli({"analyze", "--csv", "--response", Path("sweep.wav"),
                                         "--impulse", Path("analyzed.wav"), Path("sweep.wav")});
  ASSERT_EQ(analyzed.exitCode, 0) << analyzed.err;
  // analyze's rows, less their file and channel.
  std::istringstream rows(analyzed.out);
  std::string expected, row;
  std::getline(rows, row);
  EXPECT_EQ(row, "file,channel,hz,db,phase_deg,group_delay_ms,h2_db,h3_db,h4_db,h5_db");
  expected = row.substr(std::string("file,channel,").size()) + "\n";
  const std::string lead = Path("sweep.wav") + ",1,";
  while (std::getline(rows, row)) {
    ASSERT_EQ(row.rfind(lead, 0), 0u) << row;
    expected += row.substr(lead.size()) + "\n";
  }
  EXPECT_EQ(measured.out, expected);
  EXPECT_EQ(std::count(measured.out.begin(), measured.out.end(), '\n'), 238) << "237 bands";
  const auto bytes = [&](const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_GT(bytes("measured.wav").size(), 44100u * 4 / 10);
  EXPECT_TRUE(bytes("measured.wav") == bytes("analyzed.wav"));
  // The response's three panels: 450, 300 and 300 pixels high.
  const std::string png = bytes("response.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x20\0\0\x04\x1a", 8)) << "800 by 1050";
}

// Software volume scales every sample: no longer transparent, and the gain
// is what the server says the volume is in dB.
TEST_F(CliMeasureTest, ALoweredVolumeGivesTheVolumesGain) {
  for (const int percent : {50, 80}) {
    const CommandOutput pactl =
        RunCommand({"pactl", "set-sink-volume", kSinkA, std::to_string(percent) + "%"});
    ASSERT_EQ(pactl.exitCode, 0) << pactl.err;
    const double expected =
        pa_sw_volume_to_dB(static_cast<pa_volume_t>(PA_VOLUME_NORM * percent / 100));
    auto values = Json({"-f", "1000", "-d", "1"});
    EXPECT_EQ(values["transparent"], "false") << percent;
    EXPECT_NE(values["first_difference"], "null") << percent;
    EXPECT_NEAR(Number(values["gain_db"]), expected, 0.05) << percent << "% is " << expected;
  }
}

// A path that lags by more than the output takes to drain (one that holds
// every sample back by half a second, from sink A to sink B): measure waits
// for the signal's end, and a steady tone lined up on the recording cut short
// is lined up again. The path's lag shrinks only where the path itself is
// starved for longer than most of it, so the latency stays well above the
// output's drain (its 40 ms) on a busy machine too.
TEST_F(CliMeasureTest, APathThatLagsIsWaitedFor) {
  const std::unique_ptr<Command> path = StartPath("delay", 0, 22050);
  for (const std::vector<std::string>& signal :
       {std::vector<std::string>{"-f", "1000", "-d", "2", "-l", "-6"},
        std::vector<std::string>{"-s", "20:20000", "--log", "-d", "2", "-l", "-6"}}) {
    SCOPED_TRACE(signal[0]);
    auto values = Json(signal, "sonavel_test_b.monitor");
    EXPECT_EQ(values["transparent"], "true");
    EXPECT_GT(Number(values["latency_ms"]), 110);
  }
}

// What measure tells of a path that drops or repeats 300 samples half a
// second into a sweep: where and how many, in one line, with exit 1; the
// same path left whole measures. Through sink B at full volume every sample
// arrives as it was sent; at 70 % none does.
TEST_F(CliMeasureTest, SamplesLostOrRepeatedOnThePathAreToldAndNothingIsMeasured) {
  struct Case {
    bool exact;
    std::string mode;
    int shift;  // of the signal in the recording from the damage on
  };
  for (const Case& c :
       {Case{true, "none", 0}, Case{true, "drop", -300}, Case{true, "repeat", 300},
        Case{false, "none", 0}, Case{false, "drop", -300}, Case{false, "repeat", 300}}) {
    SCOPED_TRACE((c.exact ? "exact " : "70 % ") + c.mode);
    const CommandOutput volume =
        RunCommand({"pactl", "set-sink-volume", "sonavel_test_b", c.exact ? "100%" : "70%"});
    ASSERT_EQ(volume.exitCode, 0) << volume.err;
    const std::unique_ptr<Command> path = StartPath(c.mode, 22050, 300);
    const CommandOutput run =
        RunCli({"measure", "--json", "-D", "Sonavel Test Output A", "--input",
                "sonavel_test_b.monitor", "-s", "20:20000", "--log", "-d", "2", "-l", "-6"});
    path->Kill();
    if (c.mode == "none") {
      ASSERT_EQ(run.exitCode, 0) << run.err;
      auto values = ReadBackByPython(dir_, kFlatten, run.out);
      EXPECT_EQ(values["transparent"], c.exact ? "true" : "false");
      EXPECT_EQ(values["checked_percent"], "100.0");
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // The sweep sounds from its first sample on: the damage is at its sample
    // 22050, 500 ms in, and it is the only one.
    const std::string told = "sonavel-cli: The recording of sonavel_test_b.monitor ";
    const char* place = c.shift < 0 ? "lost %d samples of the signal at sample %d (%*[0-9.] ms)%n"
                                    : "has %d samples that were not sent, at sample %d (%*[0-9.] "
                                      "ms) of the signal%n";
    int length = 0, at = 0, end = 0;
    ASSERT_TRUE(run.err.starts_with(told)) << run.err;
    ASSERT_EQ(std::sscanf(run.err.c_str() + told.size(), place, &length, &at, &end), 2) << run.err;
    EXPECT_EQ(run.err.substr(told.size() + static_cast<std::size_t>(end)), "\n") << run.err;
    EXPECT_EQ(length, std::abs(c.shift));
    EXPECT_NEAR(at, 22050, c.exact ? 0 : 2);
    if (c.exact) {
      EXPECT_NE(run.err.find(" 22050 (500.0 ms)"), std::string::npos) << run.err;
    }
  }
}

// A server that stops answering while measure plays and records (frozen
// here) ends the measurement with exit 1 and one line once nothing has come
// for 5 s, and no figures.
TEST_F(CliMeasureTest, AServerThatStopsAnsweringEndsTheMeasurement) {
  Command measure({SONAVEL_CLI, "measure", "--json", "-D", "Sonavel Test Output A", "--input",
                   "sonavel_test_a.monitor", "-f", "1000", "-d", "30"});
  // Frozen once measure both plays and records.
  for (int i = 0; i < 3000 && measure.Running(); ++i) {
    if (!RunCommand({"pactl", "list", "short", "sink-inputs"}).out.empty() &&
        !RunCommand({"pactl", "list", "short", "source-outputs"}).out.empty())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(measure.Running());
  server_.Pause();
  // Far within the signal's 30 s.
  const CommandOutput run = measure.Finish(std::chrono::seconds(25));
  server_.Resume();
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("sonavel-cli: ")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST_F(CliMeasureTest, NothingArrivingAtTheInputIsTold) {
  const CommandOutput run = RunCli(
      {"measure", "-D", "Sonavel Test Output A", "--input", "sonavel_test_b.monitor", "-d", "1"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "sonavel-cli: no sound of the signal arrived at sonavel_test_b.monitor\n");
}

TEST_F(CliMeasureTest, ListsTheInputsMonitorsIncluded) {
  const CommandOutput run = RunCli({"measure", "--list-inputs"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The default source first: a null sink's monitor by its description.
  EXPECT_EQ(run.out, "0\tMonitor of Sonavel Test Output B\n1\tMonitor of Sonavel Test Output A\n");
  // An input by its listed number measures as by its name.
  const CommandOutput measured =
      RunCli({"measure", "--json", "-D", "Sonavel Test Output A", "--input", "1", "-f", "1000"});
  EXPECT_EQ(measured.exitCode, 0) << measured.err;
  EXPECT_NE(measured.out.find("\"transparent\":true"), std::string::npos) << measured.out;
}

TEST_F(CliMeasureTest, DrawsTheSpectrumAsPngAndSvg) {
  for (const std::string name : {"plot.png", "plot.svg"}) {
    const CommandOutput run =
        RunCli({"measure", "-D", "Sonavel Test Output A", "--input", "sonavel_test_a.monitor", "-f",
                "1000", "-l", "-10", "--plot", Path(name)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ifstream file(Path(name), std::ios::binary);
    const std::string head(std::istreambuf_iterator<char>(file), {});
    if (name.ends_with(".png")) {
      EXPECT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1a\n");
      const CommandOutput size =
          RunCommand({"python3", "-c",
                      "import struct,sys; d=open(sys.argv[1],'rb').read(24); "
                      "print(*struct.unpack('>II', d[16:24]))",
                      Path(name)});
      EXPECT_EQ(size.out, "800 450\n");
    } else {
      EXPECT_NE(head.find("<svg"), std::string::npos);
      EXPECT_NE(head.find("</svg>"), std::string::npos);
    }
  }
}

TEST_F(CliMeasureTest, HelpFitsIn80Columns) {
  const CommandOutput run = RunCli({"measure", "--help"});
  EXPECT_EQ(run.exitCode, 0);
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_NE(run.out.find("--list-inputs"), std::string::npos);
}

TEST_F(CliMeasureTest, RefusesWhatCannotBeMeasured) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
  };
  const std::string a = "Sonavel Test Output A";
  const std::vector<Case> cases = {
      {{"-D", a}, 2, "sonavel-cli: measure: no --input given\n"},
      {{"-D", a, "--input", "nowhere"},
       2,
       "sonavel-cli: --input: 'nowhere' is not an input from --list-inputs\n"},
      {{"-D", a, "--input", "1", "--plot", "plot.jpg"},
       2,
       "sonavel-cli: --plot: 'plot.jpg' is not a file name ending in .png or .svg\n"},
      {{"-D", a, "--input", "1", "--loop"}, 2, "sonavel-cli: measure: --loop cannot be measured\n"},
      {{"-D", a, "--input"}, 2, "sonavel-cli: --input: a value is missing\n"},
      {{"-D", a, "--input", "1", "-o", "x.wav"}, 2, "sonavel-cli: measure: takes no --output\n"},
      {{"-D", a, "--input", "1", "-b", "24"},
       2,
       "sonavel-cli: measure: measures 16-bit mono signals only\n"},
      {{"-D", a, "--input", "1", "-f", "1000", "--csv"},
       2,
       "sonavel-cli: --csv: needs a logarithmic sine sweep (-s F0:F1 --log)\n"},
      {{"-D", a, "--input", "1", "-s", "20:20000", "--impulse", "ir.wav"},
       2,
       "sonavel-cli: --impulse: needs a logarithmic sine sweep (-s F0:F1 --log)\n"},
      {{"-D", a, "--input", "1", "-s", "20:20000", "--log", "--impulse", "ir.raw"},
       2,
       "sonavel-cli: --impulse: 'ir.raw' is not a file name ending in .wav\n"},
      {{"-D", a, "--input", "1", "--csv", "--json"},
       2,
       "sonavel-cli: --csv: cannot be given with --json\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "measure");
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// A plot that cannot be saved (its folder missing, the disk full) says why,
// leaves what was at its name as it was, and loses no measurement: that was
// printed first.
TEST_F(CliMeasureTest, APlotThatCannotBeSavedLosesNothing) {
  const std::string old(20000, 'x');
  std::ofstream(Path("old.png"), std::ios::binary) << old;
  const std::vector<std::string> measure = {
      "measure", "-D",    "Sonavel Test Output A", "--input", "sonavel_test_a.monitor", "-f",
      "1000",    "--plot"};
  const auto with = [&](const std::string& plot) {
    std::vector<std::string> arguments = measure;
    arguments.push_back(plot);
    return arguments;
  };
  const CommandOutput missing = RunCli(with(Path("none/plot.png")));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "sonavel-cli: Cannot create file " + Path("none/plot.png") +
                             ": No such file or directory\n");
  EXPECT_EQ(missing.out.rfind("measured sonavel_test_a.monitor\n", 0), 0u) << missing.out;
  CommandOutput full;
  {
    // The program inherits a limit below the plot's size, as a full disk.
    const FileSizeLimit limit(4096);
    full = RunCli(with(Path("old.png")));
  }
  EXPECT_EQ(full.exitCode, 1);
  // The limit also meets the sound library's own shared memory, which says so
  // on a line of its own before; a full disk would not.
  EXPECT_TRUE(full.err.ends_with("\nsonavel-cli: Stream write error: " + Path("old.png") +
                                 ": File too large\n") ||
              full.err ==
                  "sonavel-cli: Stream write error: " + Path("old.png") + ": File too large\n")
      << full.err;
  EXPECT_NE(full.out.find("  recording\n"), std::string::npos) << full.out;
  std::ifstream kept(Path("old.png"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
      << "no temporary file is left";
}

// What measure plays and records comes in steps of tens of milliseconds: a
// server that runs its whole graph in the shortest step its streams ask for
// (PipeWire) would otherwise run in steps of a few milliseconds, which a busy
// machine misses, leaving gaps in the measurement. While measure runs, the
// sink it plays on is set up for 40 ms.
TEST_F(CliMeasureTest, ThePathRunsInStepsABusyMachineDoesNotMiss) {
  Command measure({SONAVEL_CLI, "measure", "-D", "Sonavel Test Output A", "--input",
                   "sonavel_test_a.monitor", "-f", "1000", "-d", "6"});
  // "Latency: 0 usec, configured 40000 usec" in sink A's part of the list,
  // once measure's stream plays on it.
  std::optional<long> configured;
  while (!configured && measure.Running()) {
    if (RunCommand({"pactl", "list", "short", "sink-inputs"}).out.empty()) continue;
    const std::string sinks = RunCommand({"pactl", "list", "sinks"}).out;
    const std::size_t sink = sinks.find("Name: " + std::string(kSinkA));
    const std::size_t latency = sinks.find("configured ", sink);
    if (sink != std::string::npos && latency != std::string::npos)
      configured = std::stol(sinks.substr(latency + 11));
  }
  ASSERT_TRUE(configured.has_value()) << "measure's stream was not seen";
  EXPECT_GE(*configured, 35000);
  EXPECT_LE(*configured, 45000);
  const CommandOutput run = measure.Finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace
}  // namespace sonavel::test
