// sonavel-cli: the signals of the generator window from the command line, for
// scripts and machines without a display.
//
// Exit status: 0 done, 1 a run-time failure (its message on standard error),
// 2 a command line that cannot be followed; 128 + the signal's number when
// SIGINT, SIGTERM or SIGHUP cut a single play short.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The program's version comes from the build, where it is kept once.
#ifndef SONAVEL_VERSION
#error "SONAVEL_VERSION must be defined by the build"
#endif

#include "cli/analyze_command.h"
#include "cli/channel_walk.h"
#include "cli/command_line.h"
#include "cli/measure_command.h"
#include "cli/printable.h"
#include "cli/progress.h"
#include "files/file_output.h"
#include "files/sound_file.h"
#include "files/stream_output.h"
#include "os/arguments.h"
#include "os/output_file.h"
#include "os/stop_signals.h"
#include "signal/error.h"
#include "signal/generate_signal.h"
#include "signal/looped_tone.h"
#include "signal/noise.h"
#include "signal/periodic_source.h"
#include "signal/runtime_math.h"
#include "signal/signal_format.h"

// The sound outputs of Linux: the sound server, or ALSA directly; of
// Windows: its waveform-audio output.
#include "audio/backends.h"
#if SONAVEL_WITH_LINUX_SOUND
#include "cli/play.h"
#elif SONAVEL_WITH_WINMM
#include "cli/stream_play.h"
#endif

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
  os::OutputFile standardOutput = os::OutputFile::StandardOutput();
  WriteAll(standardOutput, kStandardOutput,
           {Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
}

#if SONAVEL_WITH_LINUX_SOUND
void ListOutputDevices() {
  const std::vector<std::string> names = OutputDeviceNames();
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) list += std::to_string(i) + "\t" + names[i] + "\n";
  Print(list);
}

// A fallback's devices by the names -D takes, with what they are.
void ListNamedDevices(const SoundBackend& backend) {
  std::string list;
  for (const OutputInfo& output : backend.output(Buffering::kQuickStop)->ListOutputs())
    list += output.name + "\t" + output.description + "\n";
  Print(list);
}

// The backend that plays (or lists): the one asked for, else the sound
// server, or the fallback when no server runs, said once. Waits for the
// server as a user would.
const SoundBackend& ChooseBackend(Request& request, const char* doing) {
  const SoundBackend* chosen = FindSoundBackend(request.backend);
  if (!chosen || !chosen->fallback) WaitForTheServer();
  if (!chosen) {
    chosen = &SoundBackends().front();
    if (NoSoundServer()) {
      chosen = FallbackBackend();
      Complain(std::string("note: no sound server; ") + doing + " " + std::string(chosen->title));
    }
    request.backend = chosen->name;
  }
  return *chosen;
}

#elif SONAVEL_WITH_WINMM
// The one output of this build.
std::unique_ptr<OutputBackend> TheOutputs() {
  return SoundBackends().front().output(Buffering::kQuickStop);
}

// The waveform-audio devices, numbered as the system numbers them.
void ListWinmmDevices() {
  std::string list;
  const std::vector<OutputInfo> outputs = TheOutputs()->ListOutputs();
  for (std::size_t i = 0; i < outputs.size(); ++i)
    list += std::to_string(i) + "\t" + outputs[i].name + "\n";
  Print(list);
}

// The Linux backends are not in this build.
void RefuseOtherBackends(const Request& request) {
  if (!request.backend.empty())
    throw UsageError("--backend: not in this build, which plays through " +
                     std::string(SoundBackends().front().title));
}

// The device a --device value names, by its number or its exact name as
// --list-devices shows them; empty (the wave mapper) for none.
std::string WinmmDeviceOf(const std::optional<std::string>& device) {
  if (!device) return "";
  const std::vector<OutputInfo> outputs = TheOutputs()->ListOutputs();
  const bool digits = !device->empty() && device->size() <= 9 &&
                      device->find_first_not_of("0123456789") == std::string::npos;
  if (digits && std::stoul(*device) < outputs.size()) return outputs[std::stoul(*device)].name;
  for (const OutputInfo& output : outputs)
    if (output.name == *device) return output.name;
  throw UsageError("--device: '" + *device + "' is not a device from --list-devices");
}
#else
[[noreturn]] void NoSoundOutput() {
  throw UsageError("playing is not in this build; write the signal with -o");
}
#endif

// Shows the share of the signal made so far while it lives.
class SynthesisProgress {
 public:
  SynthesisProgress(const char* what, const SignalDefinition& parameters)
      : progress_([this, what, total = FrameCountOf(parameters)] {
          return std::string("sonavel-cli: ") + what + " " + Percent(done_.load(), total);
        }) {
    options.samplesDone = &done_;
  }
  SynthesisOptions options;

 private:
  std::atomic<std::int64_t> done_{0};
  Progress progress_;
};

SignalBuffer Synthesise(const SignalDefinition& parameters, const SignalFormat& format) {
  SignalBuffer buffer(format);
  const SynthesisProgress progress("computing the signal", parameters);
  GenerateSignal(parameters, buffer, progress.options);
  return buffer;
}

// Makes the signal block by block into the output, never holding it whole.
void Stream(const SignalDefinition& parameters, const SignalFormat& format,
            const std::string& output) {
  const SynthesisProgress progress("writing the signal", parameters);
  os::OutputFile standardOutput = os::OutputFile::StandardOutput();
  if (output == "-")
    StreamSignal(parameters, format, standardOutput, kStandardOutput, progress.options);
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
SignalDefinition SignalOf(const Request& request, const SignalFormat& format,
                          std::optional<PeriodOfTexts> period) {
  SignalDefinition parameters = ReadToneTexts(request.tone, format);
  parameters.Looped = request.loop;
  parameters.Walk = request.walk;
  if (period) {
    const auto samples = static_cast<std::int64_t>(period->period.Values().size());
    if (!period->description.empty()) Note("the multitone's " + period->description);
    std::string name;
    for (const PeriodicKindName& kind : kPeriodicKinds)
      if (kind.kind == request.periodic->kind) name = kind.key;
    parameters.Source = PeriodicSource{period->period, name};
    parameters.Envelope.Burst = period->burst;
    // A sequence lasts its period unless told otherwise; a loop plays whole
    // periods.
    if (request.periodic->kind == PeriodicKind::kMls && !request.durationGiven) {
      parameters.SampleCount = static_cast<std::int32_t>(samples);
      Note("the sequence lasts its period, " + std::to_string(samples) + " samples (" +
           Seconds(samples, format.sampleRate) + ")");
    } else if (request.loop && parameters.SampleCount % samples != 0) {
      parameters.SampleCount =
          static_cast<std::int32_t>(WholePeriodSamples(parameters.SampleCount, samples));
      Note("the loop plays " + std::to_string(parameters.SampleCount / samples) +
           " whole periods in " + Seconds(parameters.SampleCount, format.sampleRate));
    }
    return parameters;
  }
  if (request.referencePink && parameters.SampleCount > 0) {
    CheckNoiseLevel(parameters, format);  // a level that clips is told first
    const double crest = NoisePeak(parameters, format.sampleRate);  // of unit RMS
    char text[96];
    std::snprintf(text, sizeof text, "the noise's crest factor is %.3f (%.2f dB)", crest,
                  20 * std::log10(crest));
    Note(text);
  }
  const ToneSource* tone = ToneOf(parameters);
  if (request.loop && tone && IsConstant(*tone) && parameters.SampleCount > 0) {
    const std::int32_t samples =
        WholeCycleSamples(tone->StartFrequency, format.sampleRate, parameters.SampleCount);
    if (samples != parameters.SampleCount) {
      Note("the loop plays " +
           std::to_string(CyclesIn(tone->StartFrequency, format.sampleRate, samples)) +
           " whole cycles in " + Seconds(samples, format.sampleRate));
      parameters.SampleCount = samples;
    }
  }
  if (tone && tone->Law == SweepLaw::kLogarithmicSync && parameters.SampleCount > 0)
    Note("the synchronised sweep lasts " + Seconds(parameters.SampleCount, format.sampleRate));
  return parameters;
}

int Run(int argc, char* argv[]) {
  Request request;
  std::optional<PeriodOfTexts> period;
  int device = -1;
#if SONAVEL_WITH_WINMM
  std::string winmmDevice;
#endif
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
#if SONAVEL_WITH_WINMM
        RefuseOtherBackends(request);
        ListWinmmDevices();
        return 0;
#elif !SONAVEL_WITH_LINUX_SOUND
        NoSoundOutput();
#else
        if (const SoundBackend& backend = ChooseBackend(request, "listing the devices of");
            backend.fallback) {
          ListNamedDevices(backend);
        } else {
          ListOutputDevices();
        }
        return 0;
#endif
      case Request::Action::kRun:
        break;
    }
    // A periodic signal that cannot be made in the format is a command line
    // that cannot be followed.
    if (request.periodic) {
      const SignalFormat format = ReadSignalFormat(request.tone);
      try {
        period = ReadPeriodicTexts(*request.periodic, std::stoi(request.tone.frequency),
                                   format.sampleRate, ReadToneTexts(request.tone, format).Gain);
      } catch (const Error& error) {
        throw UsageError(request.periodicOption + ": " + error.Message());
      }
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
#if SONAVEL_WITH_LINUX_SOUND
    if (request.play && !ChooseBackend(request, "playing through").fallback)
      device = DeviceNumberOf(request.device);
#elif SONAVEL_WITH_WINMM
    if (request.play) {
      RefuseOtherBackends(request);
      winmmDevice = WinmmDeviceOf(request.device);
    }
#else
    if (request.play) NoSoundOutput();
#endif
  } catch (const UsageError& error) {
    Complain(error.what());
    return kUsageFailure;
  }

  const SignalFormat format = ReadSignalFormat(request.tone);
  const SignalDefinition parameters = SignalOf(request, format, std::move(period));
  WalkAnnouncer walk(parameters, format.sampleRate, request.loop);
  if (!request.play) {
    walk.All();
    Stream(parameters, format, *request.output);
    return 0;
  }
  // A file asked for as well is written first, block by block; playing
  // holds the whole signal only when it loops or the output cannot take it
  // block by block.
  if (request.output) Stream(parameters, format, *request.output);
  const auto whole = [&] { return Synthesise(parameters, format); };
  int signal = 0;
  // Outlives the streams below, which read it until they are destroyed.
  PlayedSamples held;
  const PlayTick tell = [&walk](std::chrono::steady_clock::duration elapsed) { walk.At(elapsed); };
#if SONAVEL_WITH_LINUX_SOUND
  if (const SoundBackend& backend = *FindSoundBackend(request.backend); backend.fallback) {
    const std::unique_ptr<OutputStream> stream =
        backend.output(Buffering::kQuickStop)->Open(request.device.value_or(""), format);
    signal = PlaySignal(parameters, format, *stream, request.loop, whole, held, tell);
  } else {
    signal = PlayOnDevice(parameters, format, device, request.loop, whole, tell);
  }
#elif SONAVEL_WITH_WINMM
  (void)device;
  const std::unique_ptr<OutputStream> stream = TheOutputs()->Open(winmmDevice, format);
  signal = PlaySignal(parameters, format, *stream, request.loop, whole, held, tell);
#else
  (void)device;
#endif
  return signal == 0 ? 0 : 128 + signal;
}

}  // namespace
}  // namespace sonavel::cli

int main(int argc, char* argv[]) {
  sonavel::x87::EnterSynthesisThread();
  // Past a file-size limit a write then fails with a reason that is told,
  // and the half-written file is removed, instead of the program being killed.
  sonavel::os::ReportFileSizeLimitAsWriteError();
  try {
    // The arguments in UTF-8, whatever the system's code page.
    std::vector<std::string> arguments = sonavel::os::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return sonavel::cli::Run(argc, pointers.data());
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
