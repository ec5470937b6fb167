// sonavel-cli without sound: what it writes, and how it refuses.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_directory.h"
#include "tests/support/wav_reader.h"

namespace sonavel::test {
namespace {

namespace fs = std::filesystem;

class CliTest : public test::InTestDirectory {
 protected:
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

struct OutputCase {
  std::vector<std::string> arguments;  // "FILE" stands for a file in the test's folder
  const char* file;                    // its name; "-" for standard output
  int waveform, f0, f1, seconds;
  long double level;
};

// Raw PCM, to a file or to standard output, is exactly the synthesis of the
// same parameters, and nothing else is printed.
TEST_F(CliTest, TheOutputIsTheSynthesisOfTheSameParameters) {
  const OutputCase cases[] = {
      {{"-o", "FILE"}, "default.pcm", 0, 1000, 1000, 1, 0},
      {{"-w", "square", "-f", "440", "-l", "-6", "-o", "FILE"}, "square.raw", 1, 440, 440, 1, -6},
      {{"--wave=triangular", "--sweep=100:10000", "--output=FILE"}, "sweep", 2, 100, 10000, 3, 0},
      {{"-s", "20000:20", "-d", "2", "-l", "-20.5", "-o", "-"}, "-", 0, 20000, 20, 2, -20.5L},
      {{"-w", "square", "-f", "22050", "-d", "2", "-o", "-"}, "-", 1, 22050, 22050, 2, 0},
      {{"-wtriangular", "-f1", "-l-0.25", "-d", "4", "-oFILE"}, "low.pcm", 2, 1, 1, 4, -0.25L},
      {{"-o", "-", "-l", "-3e1", "-w", "sine", "-f", "0997"}, "-", 0, 997, 997, 1, -30},
  };
  for (const OutputCase& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    const fs::path file = dir_ / c.file;
    std::string shown;
    for (std::string& a : arguments) {
      if (a.size() >= 4 && a.compare(a.size() - 4, 4, "FILE") == 0)
        a.replace(a.size() - 4, 4, file.string());
      shown += a + " ";
    }
    SCOPED_TRACE(shown);
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    const std::string expected = SignalBytes(c.waveform, c.f0, c.f1, c.seconds, c.level);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.seconds) * 88200);
    if (std::string(c.file) == "-") {
      EXPECT_TRUE(run.out == expected) << "standard output differs";
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(Contents(file) == expected) << "the file differs";
    }
  }
}

// A name ending in .wav gets the header; Python's wave module reads it back.
TEST_F(CliTest, AWavNameGetsAWavFile) {
  for (const char* name : {"tone.wav", "TONE.WAV"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir_ / name;
    const CommandOutput run =
        RunCli({"-w", "square", "-s", "100:1000", "-d", "2", "-l", "-6", "-o", file.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string expected = SignalBytes(1, 100, 1000, 2, -6);
    const WavReading wav = ReadWithPythonWave(file.string());
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.sampleWidth, 2);
    EXPECT_EQ(wav.frameRate, 44100);
    EXPECT_EQ(wav.compression, "NONE");
    EXPECT_EQ(wav.frameCount, 2 * 44100);
    EXPECT_TRUE(std::string(wav.frames.begin(), wav.frames.end()) == expected);
    EXPECT_EQ(fs::file_size(file), 44 + expected.size());
  }
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  const CommandOutput version = RunCli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("sonavel-cli ") + SONAVEL_VERSION + "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(RunCli({"-V"}).out, version.out);

  const CommandOutput help = RunCli({"-h"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("sonavel-cli [OPTIONS]\n", 0), 0u);
  for (const char* option :
       {"--wave", "--freq", "--sweep", "--log", "--duration", "--level", "--rate", "--bits",
        "--channel", "--band", "--seed", "--fade", "--output", "--play", "--loop", "--device",
        "--list-devices", "--help", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_EQ(RunCli({"-f", "abc", "--help"}).exitCode, 2);  // values are checked first
  EXPECT_EQ(RunCli({"--help", "-o", "x.pcm"}).out, help.out);
}

// The help fits a terminal of 80 columns, and tells where the sweeps end:
// a square or triangular sweep ends at 2*F1-F0.
TEST_F(CliTest, TheHelpFitsIn80ColumnsAndTellsWhereSweepsEnd) {
  const std::string help = RunCli({"--help"}).out;
  std::size_t start = 0;
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = help.substr(start, end - start);
    EXPECT_LE(line.size(), 80U) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
  }
  EXPECT_EQ(start, help.size()) << "the last line has no newline";
  EXPECT_NE(help.find("F0\n                         to F1, a square or triangular wave from F0 to "
                      "2*F1-F0\n"),
            std::string::npos)
      << help;
}

// Every command line that cannot be followed: status 2, one line naming the
// option and the value, nothing written anywhere.
TEST_F(CliTest, UsageErrorsExitWith2AndSayWhatIsWrong) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-f", "abc"}, "--freq: 'abc' is not a whole number from 1 to 22050"},
      {{"--freq", "0"}, "--freq: '0' is not a whole number from 1 to 22050"},
      {{"-f", "22051"}, "--freq: '22051' is not a whole number from 1 to 22050"},
      {{"-f", "-440"}, "--freq: '-440' is not a whole number from 1 to 22050"},
      {{"-f", "440.5"}, "--freq: '440.5' is not a whole number from 1 to 22050"},
      {{"-f", "$1B8"}, "--freq: '$1B8' is not a whole number from 1 to 22050"},
      {{"-f", "99999999999999999999"},
       "--freq: '99999999999999999999' is not a whole number from 1 to 22050"},
      {{"-s", "100"}, "--sweep: '100' is not F0:F1, each a whole number from 1 to 22050"},
      {{"-s", "100:"}, "--sweep: '100:' is not F0:F1, each a whole number from 1 to 22050"},
      {{"-s", "0:100"}, "--sweep: '0:100' is not F0:F1, each a whole number from 1 to 22050"},
      {{"-s", "1:2:3"}, "--sweep: '1:2:3' is not F0:F1, each a whole number from 1 to 22050"},
      {{"-d", "0"},
       "--duration: '0' is not a number from 0.001 to 48695 with up to three decimals"},
      {{"-d", "48696"},
       "--duration: '48696' is not a number from 0.001 to 48695 with up to three decimals"},
      {{"-d", "24348", "--loop"},
       "--duration: '24348' is not a number from 0.001 to 24347 with up to three decimals"},
      {{"-d", "1.5s"},
       "--duration: '1.5s' is not a number from 0.001 to 48695 with up to three decimals"},
      {{"-l", "0.1"}, "--level: '0.1' is not a number from -100 to 0"},
      {{"-l", "-100.01"}, "--level: '-100.01' is not a number from -100 to 0"},
      {{"-l", "-6dB"}, "--level: '-6dB' is not a number from -100 to 0"},
      {{"-l", ""}, "--level: '' is not a number from -100 to 0"},
      {{"-w", "saw"},
       "--wave: 'saw' is not one of sine, square, triangular, white, pink, brown, pink-rp200, "
       "multitone, imd, "
       "burst, "
       "square-bl, triangle-bl, mls, polarity"},
      {{"-w", "Sine"},
       "--wave: 'Sine' is not one of sine, square, triangular, white, pink, brown, pink-rp200, "
       "multitone, imd, "
       "burst, "
       "square-bl, triangle-bl, mls, polarity"},
      {{"-o", ""}, "--output: '' is not a file name"},
      {{"-f", "440", "-s", "100:200"}, "--freq and --sweep cannot be used together"},
      {{"--loop", "-o", "x.pcm"}, "--loop needs --play"},
      {{"-D", "0", "-o", "x.pcm"}, "--device needs --play"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-px"}, "unknown option '-x'"},
      {{"--play=yes"}, "--play: takes no value"},
      {{"-f"}, "--freq: a value is missing"},
      {{"--level"}, "--level: a value is missing"},
      {{"-o", "x.pcm", "extra"}, "unexpected argument 'extra'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = c.arguments;
    for (std::string& a : arguments)
      if (a == "x.pcm") a = (dir_ / "x.pcm").string();
    const CommandOutput run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "sonavel-cli: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

// The window's message, then the file and the system's reason. Standard
// output that takes nothing fails --help and --version too.
TEST_F(CliTest, RunTimeFailuresExitWith1AndNameTheFileAndTheReason) {
  const std::string nowhere = (dir_ / "missing" / "tone.wav").string();
  const std::string newline = (dir_ / "new\nline" / "tone.wav").string();
  const std::string newlineShown = (dir_ / "new\\nline" / "tone.wav").string();
  const struct {
    std::vector<std::string> arguments;
    bool outputToFullDevice;  // standard output is /dev/full
    std::string message;
  } cases[] = {
      {{"-o", nowhere}, false, "Cannot create file " + nowhere + ": No such file or directory"},
      {{"-o", newline},
       false,
       "Cannot create file " + newlineShown + ": No such file or directory"},
      {{"-o", dir_.string()}, false, "Cannot create file " + dir_.string() + ": Is a directory"},
      {{"-o", "/dev/full"}, false, "Stream write error: /dev/full: No space left on device"},
      {{"-o", "-"}, true, "Stream write error: standard output: No space left on device"},
      {{"--help"}, true, "Stream write error: standard output: No space left on device"},
      {{"--version"}, true, "Stream write error: standard output: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> command = {SONAVEL_CLI};
    if (c.outputToFullDevice) command = {"sh", "-c", "exec \"$0\" \"$@\" > /dev/full", SONAVEL_CLI};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const CommandOutput run = RunCommand(command);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "sonavel-cli: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(RunCli({"-o", "/dev/null"}).exitCode, 0);  // a device is written, not replaced
}

// A disk that fills up, or a file-size limit, part way through: the good file
// already at the path stays byte for byte, and nothing else is left there.
TEST_F(CliTest, AFailedWriteLeavesTheGoodFileThatWasThere) {
  // Run in the test's folder, with standard output telling the exit status,
  // the folder's entries and the file's contents afterwards. A tmpfs is
  // mounted in a mount namespace of its own, so it goes with the shell.
  const std::string report =
      R"(printf 'a good file\n' > "$2" && "$0" -d 20 -o "$2"; echo "exit $?"; ls -A; cat "$2")";
  const struct {
    const char* what;
    std::vector<std::string> shell;
    std::string setUp;
    std::string reason;
  } limits[] = {
      {"a full disk",
       {"unshare", "--map-root-user", "--mount", "sh", "-c"},
       R"(mount -t tmpfs -o size=1m none "$1" && cd "$1" && )",
       "No space left on device"},
      {"a file-size limit", {"sh", "-c"}, R"(cd "$1" && ulimit -f 400 && )", "File too large"},
  };
  for (const auto& limit : limits) {
    for (const char* name : {"big.wav", "big.pcm"}) {
      SCOPED_TRACE(std::string(limit.what) + ", " + name);
      const fs::path folder = dir_ / "out";
      fs::create_directory(folder);
      std::vector<std::string> command = limit.shell;
      command.insert(command.end(), {limit.setUp + report, SONAVEL_CLI, folder.string(), name});
      const CommandOutput run = RunCommand(command);
      EXPECT_EQ(run.err, "sonavel-cli: Stream write error: " + std::string(name) + ": " +
                             limit.reason + "\n");
      const std::string expected = "exit 1\n" + std::string(name) + "\na good file\n";
      EXPECT_TRUE(run.out == expected) << "after the run: " << run.out.substr(0, 100);
      fs::remove_all(folder);
    }
  }
}

// What the command line echoes from outside cannot break its message's line
// or reach the terminal: control characters show escaped, UTF-8 stays.
TEST_F(CliTest, EchoedValuesShowControlCharactersEscaped) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-f", "4\n40"}, "--freq: '4\\n40' is not a whole number from 1 to 22050"},
      {{"-w", "\x1b[2J\x1b]0;title\x07sine"},
       "--wave: '\\x1b[2J\\x1b]0;title\\x07sine' is not one of sine, square, triangular, white, "
       "pink, brown, pink-rp200, multitone, imd, burst, square-bl, triangle-bl, mls, polarity"},
      {{"-l",
        "\xc2\x9b"
        "31m"},
       "--level: '\\xc2\\x9b31m' is not a number from -100 to 0"},
      {{"-w", "caf\xe9"},
       "--wave: 'caf\\xe9' is not one of sine, square, triangular, white, pink, brown, pink-rp200, "
       "multitone, "
       "imd, "
       "burst, square-bl, triangle-bl, mls, polarity"},
      {{"-w", "caf\xc3\xa9 \xe2\x82\xac"},
       "--wave: 'caf\xc3\xa9 \xe2\x82\xac' is not one of sine, square, triangular, white, pink, "
       "brown, pink-rp200, multitone, imd, burst, square-bl, triangle-bl, mls, polarity"},
      {{"--bo\tgus\r"}, "unknown option '--bo\\tgus\\r'"},
      {{"-f", "440", "a\x7f\x01"}, "unexpected argument 'a\\x7f\\x01'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const CommandOutput run = RunCli(c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "sonavel-cli: " + c.message + "\n");
  }
}

}  // namespace
}  // namespace sonavel::test
