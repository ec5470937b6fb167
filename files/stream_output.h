#pragma once

// Writing a signal without holding it whole: the samples are made one block
// at a time (GenerateSignalInBlocks) and each block is written before the
// next is made, so memory stays at one block whatever the duration. The bytes
// are those GenerateSignal gives and SaveToFile, SaveToWavFile or WriteAll
// would write.

#include <cstdint>
#include <string>

#include "os/output_file.h"
#include "signal/generate_signal.h"
#include "signal/signal_definition.h"
#include "signal/signal_format.h"

namespace sonavel {

// The bytes of the whole signal in `format`: its FrameCountOf frames, or
// none when GenerateSignal makes none.
std::uint64_t SignalBytes(const SignalDefinition& signal, const SignalFormat& format);

// Writes the signal's samples in `format` to `file` as raw PCM. Throws the errors
// of GenerateSignal (the samples before a failing one are written first) and
// FileError("Stream write error") naming `name`, as WriteAll does.
void StreamSignal(const SignalDefinition& signal, const SignalFormat& format, os::OutputFile& file,
                  const std::string& name, const SynthesisOptions& options = {});

// The same into a raw PCM file, or a WAV file with the canonical header
// (wav_file.h) counting the whole signal, created as SaveToFile creates it,
// with its errors. A format the synthesis does not make is refused before the
// file is created; a cancel (SynthesisOptions) ends the file where the samples
// end. StreamToSoundFile (sound_file.h) picks the container a name asks for.
void StreamToFile(const SignalDefinition& signal, const SignalFormat& format,
                  const std::string& fileName, const SynthesisOptions& options = {});
void StreamToWavFile(const SignalDefinition& signal, const SignalFormat& format,
                     const std::string& fileName, const SynthesisOptions& options = {});

}  // namespace sonavel
