#pragma once

// Sound files in the container their name asks for: WAV, FLAC, or raw PCM.
// Whatever the container, the samples in it are exactly the buffer's values
// (nothing is rescaled, dithered or converted), and a file is written through
// the whole-file replacement of file_output.h, so it is replaced whole or not
// at all, with the errors of SaveToFile.

#include <cstdint>
#include <memory>
#include <string>

#include "os/output_file.h"
#include "signal/generate_signal.h"
#include "signal/signal_buffer.h"
#include "signal/signal_definition.h"
#include "signal/signal_format.h"

namespace sonavel {

enum class SoundFileType { kRaw, kWav, kFlac };

// kWav for a name ending in ".wav", kFlac for ".flac" (in any case), kRaw for
// any other name.
SoundFileType SoundFileTypeOf(const std::string& fileName);

// How a WAV file holds its samples:
// - kCanonical: the 44-byte header of wav_file.h, for 16-bit integers whose
//   data fits a RIFF file, byte for byte as it always was;
// - kExtensible: WAVE_FORMAT_EXTENSIBLE, for 24- and 32-bit integers and
//   32-bit floats whose data fits a RIFF file, and for any format with a
//   channel mask (SignalFormat::channelMask), which it carries;
// - kRf64: RF64, whose sizes are 64-bit, for data a RIFF file cannot hold
//   (past 4 GiB).
enum class WavLayout { kCanonical, kExtensible, kRf64 };

// The layout for `dataBytes` bytes of samples in `format`.
WavLayout WavLayoutFor(const SignalFormat& format, std::uint64_t dataBytes);

// Throws Error("Cannot write <format> samples as FLAC: FLAC holds 16-bit or
// 24-bit integers") when `type` cannot hold samples in `format` exactly; WAV
// and raw PCM hold every format.
void CheckSoundFileFormat(SoundFileType type, const SignalFormat& format);

// Writes a WAV (extensible or RF64) or FLAC container to a file, block by
// block, with the samples exactly as the blocks hold them. The file must be
// seekable, as the sizes are written into the header at the end.
class ContainerWriter {
 public:
  enum class Container { kWavExtensible, kRf64, kFlac };

  // Starts the container at the file's start; a WAV or RF64 container
  // carries the format's channel mask. Throws the Error of
  // CheckSoundFileFormat, FileError("Cannot create file <name>") when the
  // file cannot seek (a pipe), and FileError("Stream write error")
  // naming `name` when the header cannot be written.
  ContainerWriter(os::OutputFile& file, const std::string& name, Container container,
                  const SignalFormat& format);
  // Closes the container if Finish was not reached, dropping its errors.
  ~ContainerWriter();
  ContainerWriter(const ContainerWriter&) = delete;
  ContainerWriter& operator=(const ContainerWriter&) = delete;

  // Appends whole frames in the writer's format. Throws
  // FileError("Stream write error") with the system's reason.
  void Write(const std::uint8_t* data, std::size_t bytes);
  void Write(const SignalBuffer& block) { Write(block.Data(), block.Size()); }
  // Completes the header with the sizes written, with the errors of Write.
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes the buffer as the file `fileName` in the container `type`.
void SaveToSoundFile(const SignalBuffer& buffer, SoundFileType type, const std::string& fileName);

// Makes the signal block by block into the file `fileName` in the container
// `type`, holding one block at a time (GenerateSignalInBlocks). A format the
// synthesis does not make, or the container cannot hold, is refused before
// the file is created; a cancel (SynthesisOptions) ends the file where the
// samples end, with sizes that count them.
void StreamToSoundFile(const SignalDefinition& signal, const SignalFormat& format,
                       SoundFileType type, const std::string& fileName,
                       const SynthesisOptions& options = {});

}  // namespace sonavel
