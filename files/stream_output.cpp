#include "files/stream_output.h"

#include <cstdint>

#include "files/file_output.h"
#include "files/wav_file.h"
#include "signal/exact_sample.h"

namespace sonavel {

std::uint64_t SignalBytes(const ToneParameters& parameters, const SignalFormat& format) {
  if (parameters.SampleCount <= 0 || !IsWaveform(parameters.Waveform)) return 0;
  return static_cast<std::uint64_t>(parameters.SampleCount) * format.BytesPerFrame();
}

void StreamSignal(const ToneParameters& parameters, const SignalFormat& format,
                  os::OutputFile& file, const std::string& name, const SynthesisOptions& options) {
  GenerateSignalInBlocks(
      parameters, format,
      [&](const SignalBuffer& block) { WriteAll(file, name, {Bytes(block.Data(), block.Size())}); },
      options);
}

void StreamToFile(const ToneParameters& parameters, const SignalFormat& format,
                  const std::string& fileName, const SynthesisOptions& options) {
  CheckSynthesisFormat(format);
  WriteNewFile(fileName, [&](os::OutputFile& file) {
    StreamSignal(parameters, format, file, fileName, options);
  });
}

void StreamToWavFile(const ToneParameters& parameters, const SignalFormat& format,
                     const std::string& fileName, const SynthesisOptions& options) {
  CheckSynthesisFormat(format);
  // At most 2^31 - 1 frames of one 16-bit channel: the size fits the header.
  const auto header =
      WavHeader(format, static_cast<std::uint32_t>(SignalBytes(parameters, format)));
  WriteNewFile(fileName, [&](os::OutputFile& file) {
    WriteAll(file, fileName, {Bytes(header)});
    StreamSignal(parameters, format, file, fileName, options);
  });
}

}  // namespace sonavel
