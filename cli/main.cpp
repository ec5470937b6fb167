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

SignalBuffer Synthesise(const ToneTexts& texts) {
  const ToneParameters parameters = ReadToneTexts(texts);
  SignalBuffer buffer;
  std::atomic<std::int64_t> done{0};
  SynthesisOptions options;
  options.samplesDone = &done;
  Progress progress([&] {
    return "sonavel-cli: computing the signal " + Percent(done.load(), parameters.SampleCount);
  });
  GenerateSignal(parameters, buffer, options);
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
        WaitForTheServer();
        return ListOutputDevices();
      case Request::Action::kRun:
        break;
    }
    if (request.play) {
      WaitForTheServer();
      device = DeviceNumberOf(request.device);
    }
  } catch (const UsageError& error) {
    Complain(error.what());
    return kUsageFailure;
  }

  const SignalBuffer buffer = Synthesise(request.tone);
  if (request.output) Write(buffer, *request.output);
  if (!request.play) return 0;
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
