#include "files/stream_output.h"

#include <cstdint>

#include "files/file_output.h"
#include "files/wav_file.h"
#include "signal/exact_sample.h"

namespace sonavel {

std::uint64_t SignalBytes(const SignalDefinition& signal, const SignalFormat& format) {
  if (signal.SampleCount <= 0 || !MakesSamples(signal)) return 0;
  return static_cast<std::uint64_t>(FrameCountOf(signal)) * format.BytesPerFrame();
}

void StreamSignal(const SignalDefinition& signal, const SignalFormat& format, os::OutputFile& file,
                  const std::string& name, const SynthesisOptions& options) {
  GenerateSignalInBlocks(
      signal, format,
      [&](const SignalBuffer& block) { WriteAll(file, name, {Bytes(block.Data(), block.Size())}); },
      options);
}

void StreamToFile(const SignalDefinition& signal, const SignalFormat& format,
                  const std::string& fileName, const SynthesisOptions& options) {
  CheckSynthesisFormat(format);
  WriteNewFile(fileName, [&](os::OutputFile& file) {
    StreamSignal(signal, format, file, fileName, options);
  });
}

void StreamToWavFile(const SignalDefinition& signal, const SignalFormat& format,
                     const std::string& fileName, const SynthesisOptions& options) {
  CheckSynthesisFormat(format);
  // At most 2^31 - 1 frames of one 16-bit channel: the size fits the header.
  const auto header = WavHeader(format, static_cast<std::uint32_t>(SignalBytes(signal, format)));
  WriteNewFile(fileName, [&](os::OutputFile& file) {
    WriteAll(file, fileName, {Bytes(header)});
    StreamSignal(signal, format, file, fileName, options);
  });
}

}  // namespace sonavel
