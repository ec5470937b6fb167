// sonavel-cli: the signals of the generator window from the command line, for
// scripts and machines without a display.
//
// Exit status: 0 done, 1 a run-time failure (its message on standard error),
// 2 a command line that cannot be followed; 128 + the signal's number when
// SIGINT or SIGTERM cut a single play short.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

// The program's version comes from the build, where it is kept once.
#ifndef SONAVEL_VERSION
#error "SONAVEL_VERSION must be defined by the build"
#endif

#include "cli/command_line.h"
#include "cli/play.h"
#include "cli/progress.h"
#include "synthesis/error.h"
#include "synthesis/file_output.h"
#include "synthesis/generate_signal.h"
#include "synthesis/pcm_file.h"
#include "synthesis/stream_output.h"
#include "synthesis/wav_file.h"

namespace sonavel::cli {
namespace {

constexpr int kRunTimeFailure = 1;
constexpr int kUsageFailure = 2;

void Complain(const std::string& message) {
  std::fprintf(stderr, "sonavel-cli: %s\n", message.c_str());
}

int ListOutputDevices() {
  const std::vector<std::string> names = OutputDeviceNames();
  for (std::size_t i = 0; i < names.size(); ++i) std::printf("%zu\t%s\n", i, names[i].c_str());
  return std::fflush(stdout) == 0 ? 0 : kRunTimeFailure;
}

// Shows the share of the signal made so far while it lives.
class SynthesisProgress {
 public:
  SynthesisProgress(const char* what, const ToneParameters& parameters)
      : progress_([this, what, total = parameters.SampleCount] {
          return std::string("sonavel-cli: ") + what + " " + Percent(done_.load(), total);
        }) {
    options.samplesDone = &done_;
  }
  SynthesisOptions options;

 private:
  std::atomic<std::int64_t> done_{0};
  Progress progress_;
};

SignalBuffer Synthesise(const ToneParameters& parameters, const SignalFormat& format) {
  SignalBuffer buffer(format);
  const SynthesisProgress progress("computing the signal", parameters);
  GenerateSignal(parameters, buffer, progress.options);
  return buffer;
}

void Write(const SignalBuffer& buffer, const std::string& output) {
  if (output == "-")
    WriteAll(STDOUT_FILENO, {Bytes(buffer.Data(), buffer.Size())});
  else if (IsWavName(output))
    SaveToWavFile(buffer, output);
  else
    SaveToFile(buffer, output);
}

// Makes the signal block by block into the output, never holding it whole.
void Stream(const ToneParameters& parameters, const SignalFormat& format,
            const std::string& output) {
  const SynthesisProgress progress("writing the signal", parameters);
  if (output == "-")
    StreamSignal(parameters, format, STDOUT_FILENO, progress.options);
  else if (IsWavName(output))
    StreamToWavFile(parameters, format, output, progress.options);
  else
    StreamToFile(parameters, format, output, progress.options);
}

int Run(int argc, char* argv[]) {
  Request request;
  int device = -1;
  try {
    request = ReadCommandLine(argc, argv);
    switch (request.action) {
      case Request::Action::kHelp:
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : kRunTimeFailure;
      case Request::Action::kVersion:
        std::printf("sonavel-cli %s\n", SONAVEL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : kRunTimeFailure;
      case Request::Action::kListDevices:
        return ListOutputDevices();
      case Request::Action::kRun:
        break;
    }
    if (request.play) device = DeviceNumberOf(request.device);
  } catch (const UsageError& error) {
    Complain(error.what());
    return kUsageFailure;
  }

  const SignalFormat format = kDefaultSignalFormat;
  const ToneParameters parameters = ReadToneTexts(request.tone, format);
  if (!request.play) {
    Stream(parameters, format, *request.output);
    return 0;
  }
  // Playing holds the whole signal, and a file asked for as well is written
  // from it.
  const SignalBuffer buffer = Synthesise(parameters, format);
  if (request.output) Write(buffer, *request.output);
  const int signal = Play(buffer, device, request.loop);
  return signal == 0 ? 0 : 128 + signal;
}

}  // namespace
}  // namespace sonavel::cli

int main(int argc, char* argv[]) {
  try {
    return sonavel::cli::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    sonavel::cli::Complain(sonavel::kOutOfMemoryExpandingStream);
  } catch (const std::exception& error) {
    sonavel::cli::Complain(error.what());
  }
  return sonavel::cli::kRunTimeFailure;
}
