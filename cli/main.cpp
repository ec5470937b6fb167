// sonavel-cli: the signals of the generator window from the command line, for
// scripts and machines without a display.
//
// Exit status: 0 done, 1 a run-time failure (its message on standard error),
// 2 a command line that cannot be followed; 128 + the signal's number when
// SIGINT, SIGTERM or SIGHUP cut a single play short.

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// The program's version comes from the build, where it is kept once.
#ifndef SONAVEL_VERSION
#error "SONAVEL_VERSION must be defined by the build"
#endif

#include "audio/alsa/alsa_backend.h"
#include "cli/analyze_command.h"
#include "cli/command_line.h"
#include "cli/measure_command.h"
#include "cli/play.h"
#include "cli/printable.h"
#include "cli/progress.h"
#include "synthesis/error.h"
#include "synthesis/file_output.h"
#include "synthesis/generate_signal.h"
#include "synthesis/looped_tone.h"
#include "synthesis/signal_format.h"
#include "synthesis/sound_file.h"
#include "synthesis/stream_output.h"

namespace sonavel::cli {
namespace {

constexpr int kRunTimeFailure = 1;
constexpr int kUsageFailure = 2;
constexpr const char* kStandardOutput = "standard output";

// Every message is one line: what it echoes from outside shows its control
// characters escaped.
void Complain(const std::string& message) {
  std::fprintf(stderr, "sonavel-cli: %s\n", Printable(message).c_str());
}

// The window's message with what it leaves out: the file, and the system's
// reason when it gave one.
std::string FullMessage(const FileError& error) {
  std::string message = error.Message();
  if (error.WhatFailed() == FileError::Failure::kWrite) message += ": " + error.FileName();
  if (error.SystemError() != 0) message += std::string(": ") + std::strerror(error.SystemError());
  return message;
}

void Print(const std::string& text) {
  WriteAll(STDOUT_FILENO, kStandardOutput,
           {Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
}

void ListOutputDevices() {
  const std::vector<std::string> names = OutputDeviceNames();
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) list += std::to_string(i) + "\t" + names[i] + "\n";
  Print(list);
}

// ALSA's devices by the names -D takes, with what they are.
void ListAlsaDevices() {
  std::string list;
  for (const OutputInfo& output : AlsaBackend().ListOutputs())
    list += output.name + "\t" + output.description + "\n";
  Print(list);
}

// The backend that plays (or lists): the one asked for, else the sound
// server, or ALSA when no server runs, said once. Waits for the server as a
// user would.
Request::Backend ChooseBackend(Request& request, const char* doing) {
  if (request.backend != Request::Backend::kAlsa) WaitForTheServer();
  if (request.backend == Request::Backend::kEither) {
    request.backend = Request::Backend::kPulse;
    if (NoSoundServer()) {
      request.backend = Request::Backend::kAlsa;
      Complain(std::string("note: no sound server; ") + doing + " ALSA");
    }
  }
  return request.backend;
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
    WriteAll(STDOUT_FILENO, kStandardOutput, {Bytes(buffer.Data(), buffer.Size())});
  else
    SaveToSoundFile(buffer, SoundFileTypeOf(output), output);
}

// Makes the signal block by block into the output, never holding it whole.
void Stream(const ToneParameters& parameters, const SignalFormat& format,
            const std::string& output) {
  const SynthesisProgress progress("writing the signal", parameters);
  if (output == "-")
    StreamSignal(parameters, format, STDOUT_FILENO, kStandardOutput, progress.options);
  else
    StreamToSoundFile(parameters, format, SoundFileTypeOf(output), output, progress.options);
}

// "note: ..." on standard error: what is made differs from what was asked.
void Note(const std::string& text) {
  Complain("note: " + text);
}

std::string Seconds(std::int64_t samples, int rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(samples) / rate);
  return text;
}

// The signal the request makes: a looped one is made for its loop (a noise
// periodic in it, a constant tone a whole number of its cycles), and what
// lasts otherwise than asked is told.
ToneParameters SignalOf(const Request& request, const SignalFormat& format) {
  ToneParameters parameters = ReadToneTexts(request.tone, format);
  parameters.Looped = request.loop;
  const bool constantTone =
      !IsNoise(parameters.Waveform) && parameters.StartFrequency == parameters.FinalFrequency;
  if (request.loop && constantTone && parameters.SampleCount > 0) {
    const std::int32_t samples =
        WholeCycleSamples(parameters.StartFrequency, format.sampleRate, parameters.SampleCount);
    if (samples != parameters.SampleCount) {
      Note("the loop plays " +
           std::to_string(CyclesIn(parameters.StartFrequency, format.sampleRate, samples)) +
           " whole cycles in " + Seconds(samples, format.sampleRate));
      parameters.SampleCount = samples;
    }
  }
  if (parameters.Law == SweepLaw::kLogarithmicSync && parameters.SampleCount > 0)
    Note("the synchronised sweep lasts " + Seconds(parameters.SampleCount, format.sampleRate));
  return parameters;
}

int Run(int argc, char* argv[]) {
  Request request;
  int device = -1;
  try {
    if (IsAnalyzeCommand(argc, argv)) {
      Print(Analyze(argc - 1, argv + 1));
      return 0;
    }
    if (IsMeasureCommand(argc, argv)) {
      Print(Measure(argc - 1, argv + 1));
      return 0;
    }
    request = ReadCommandLine(argc, argv);
    switch (request.action) {
      case Request::Action::kHelp:
        Print(kUsage);
        return 0;
      case Request::Action::kVersion:
        Print(std::string("sonavel-cli ") + SONAVEL_VERSION + "\n");
        return 0;
      case Request::Action::kListDevices:
        if (ChooseBackend(request, "listing the devices of") == Request::Backend::kAlsa) {
          ListAlsaDevices();
        } else {
          ListOutputDevices();
        }
        return 0;
      case Request::Action::kRun:
        break;
    }
    // A container that cannot hold the format is a command line that cannot
    // be followed, told before any work.
    if (request.output && *request.output != "-") {
      try {
        CheckSoundFileFormat(SoundFileTypeOf(*request.output), ReadSignalFormat(request.tone));
      } catch (const Error& error) {
        throw UsageError("--output: " + error.Message());
      }
    }
    if (request.play && ChooseBackend(request, "playing through") == Request::Backend::kPulse)
      device = DeviceNumberOf(request.device);
  } catch (const UsageError& error) {
    Complain(error.what());
    return kUsageFailure;
  }

  const SignalFormat format = ReadSignalFormat(request.tone);
  const ToneParameters parameters = SignalOf(request, format);
  if (!request.play) {
    Stream(parameters, format, *request.output);
    return 0;
  }
  // Playing holds the whole signal, and a file asked for as well is written
  // from it.
  const SignalBuffer buffer = Synthesise(parameters, format);
  if (request.output) Write(buffer, *request.output);
  int signal = 0;
  if (request.backend == Request::Backend::kAlsa) {
    const std::unique_ptr<OutputStream> stream =
        AlsaBackend().Open(request.device.value_or(""), format);
    signal = Play(buffer, *stream, request.loop);
  } else {
    signal = Play(buffer, device, request.loop);
  }
  return signal == 0 ? 0 : 128 + signal;
}

}  // namespace
}  // namespace sonavel::cli

int main(int argc, char* argv[]) {
  // Past a file-size limit a write then fails with a reason that is told,
  // and the half-written file is removed, instead of the program being killed.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return sonavel::cli::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    sonavel::cli::Complain(sonavel::kOutOfMemoryExpandingStream);
  } catch (const sonavel::FileError& error) {
    sonavel::cli::Complain(sonavel::cli::FullMessage(error));
  } catch (const sonavel::Error& error) {
    sonavel::cli::Complain(error.Message());
  } catch (const std::exception& error) {
    sonavel::cli::Complain(error.what());
  }
  return sonavel::cli::kRunTimeFailure;
}
