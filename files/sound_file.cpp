#include "files/sound_file.h"

// WAVE_FORMAT_EXTENSIBLE, RF64 and FLAC are written by libsndfile, where the
// build has it.
#if SONAVEL_WITH_SNDFILE
#include <sndfile.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include "files/file_output.h"
#include "files/pcm_file.h"
#include "files/stream_output.h"
#include "files/wav_file.h"
#include "signal/channel_map.h"
#include "signal/error.h"
#include "signal/exact_sample.h"

namespace sonavel {
namespace {

using Failure = FileError::Failure;

bool EndsWith(const std::string& name, const std::string& tail) {
  if (name.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), name.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char t, char c) {
                      return t == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
                    });
}

// A RIFF file's sizes are 32-bit: the RIFF chunk (all but its first 8 bytes)
// is at most 2^32 - 1 bytes. The canonical header takes 36 of them; the
// extensible one takes more (its format chunk, a "fact" chunk, padding),
// always well under the room kept here.
constexpr std::uint64_t kRiffLimit = 0xFFFFFFFFu;
constexpr std::uint64_t kCanonicalOverhead = kWavHeaderSize - 8;
constexpr std::uint64_t kExtensibleRoom = 4096;

#if SONAVEL_WITH_SNDFILE
int SubtypeOf(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::kInteger16:
      return SF_FORMAT_PCM_16;
    case SampleEncoding::kInteger24:
      return SF_FORMAT_PCM_24;
    case SampleEncoding::kInteger32:
      return SF_FORMAT_PCM_32;
    case SampleEncoding::kFloat32:
      return SF_FORMAT_FLOAT;
  }
  return 0;  // not an encoding
}

// The library's name of a speaker, from which it writes the channel mask.
int LibraryChannelOf(Speaker speaker) {
  switch (speaker) {
    // The library writes the mask's front bits for these three names.
    case Speaker::kFrontLeft:
      return SF_CHANNEL_MAP_LEFT;
    case Speaker::kFrontRight:
      return SF_CHANNEL_MAP_RIGHT;
    case Speaker::kFrontCenter:
      return SF_CHANNEL_MAP_CENTER;
    case Speaker::kLowFrequency:
      return SF_CHANNEL_MAP_LFE;
    case Speaker::kBackLeft:
      return SF_CHANNEL_MAP_REAR_LEFT;
    case Speaker::kBackRight:
      return SF_CHANNEL_MAP_REAR_RIGHT;
    case Speaker::kFrontLeftOfCenter:
      return SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER;
    case Speaker::kFrontRightOfCenter:
      return SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER;
    case Speaker::kBackCenter:
      return SF_CHANNEL_MAP_REAR_CENTER;
    case Speaker::kSideLeft:
      return SF_CHANNEL_MAP_SIDE_LEFT;
    case Speaker::kSideRight:
      return SF_CHANNEL_MAP_SIDE_RIGHT;
    case Speaker::kTopCenter:
      return SF_CHANNEL_MAP_TOP_CENTER;
    case Speaker::kTopFrontLeft:
      return SF_CHANNEL_MAP_TOP_FRONT_LEFT;
    case Speaker::kTopFrontCenter:
      return SF_CHANNEL_MAP_TOP_FRONT_CENTER;
    case Speaker::kTopFrontRight:
      return SF_CHANNEL_MAP_TOP_FRONT_RIGHT;
    case Speaker::kTopBackLeft:
      return SF_CHANNEL_MAP_TOP_REAR_LEFT;
    case Speaker::kTopBackCenter:
      return SF_CHANNEL_MAP_TOP_REAR_CENTER;
    case Speaker::kTopBackRight:
      return SF_CHANNEL_MAP_TOP_REAR_RIGHT;
  }
  return SF_CHANNEL_MAP_INVALID;
}

int MajorFormatOf(ContainerWriter::Container container) {
  switch (container) {
    case ContainerWriter::Container::kWavExtensible:
      return SF_FORMAT_WAVEX;
    case ContainerWriter::Container::kRf64:
      return SF_FORMAT_RF64;
    case ContainerWriter::Container::kFlac:
      return SF_FORMAT_FLAC;
  }
  return 0;  // not a container
}

// FLAC takes samples as left-justified 32-bit integers and keeps their top
// 16 or 24 bits: the sample shifted up is handed over, so nothing is scaled.
void LeftJustify(const std::uint8_t* data, std::size_t samples, SampleEncoding encoding, int* out) {
  if (encoding == SampleEncoding::kInteger16) {
    for (std::size_t i = 0; i < samples; ++i, data += 2)
      out[i] = static_cast<int>(static_cast<std::uint32_t>(data[0]) << 16 |
                                static_cast<std::uint32_t>(data[1]) << 24);
  } else {
    for (std::size_t i = 0; i < samples; ++i, data += 3)
      out[i] = static_cast<int>(static_cast<std::uint32_t>(data[0]) << 8 |
                                static_cast<std::uint32_t>(data[1]) << 16 |
                                static_cast<std::uint32_t>(data[2]) << 24);
  }
}

// Samples handed to the FLAC encoder at a time.
constexpr std::size_t kFlacChunk = 1 << 16;

#endif

}  // namespace

SoundFileType SoundFileTypeOf(const std::string& fileName) {
  if (EndsWith(fileName, ".wav")) return SoundFileType::kWav;
  if (EndsWith(fileName, ".flac")) return SoundFileType::kFlac;
  return SoundFileType::kRaw;
}

WavLayout WavLayoutFor(const SignalFormat& format, std::uint64_t dataBytes) {
  if (format.encoding == SampleEncoding::kInteger16 && format.channelMask == 0 &&
      dataBytes <= kRiffLimit - kCanonicalOverhead)
    return WavLayout::kCanonical;
  if (dataBytes <= kRiffLimit - kExtensibleRoom) return WavLayout::kExtensible;
  return WavLayout::kRf64;
}

void CheckSoundFileFormat(SoundFileType type, const SignalFormat& format) {
#if !SONAVEL_WITH_SNDFILE
  if (type == SoundFileType::kFlac ||
      (type == SoundFileType::kWav && format.encoding != SampleEncoding::kInteger16))
    throw Error("Cannot write " + DescribeFormat(format) + " samples as " +
                (type == SoundFileType::kFlac ? "FLAC" : "WAV") + ": not in this build");
#endif
  if (type != SoundFileType::kFlac || format.encoding == SampleEncoding::kInteger16 ||
      format.encoding == SampleEncoding::kInteger24)
    return;
  throw Error("Cannot write " + DescribeFormat(format) +
              " samples as FLAC: FLAC holds 16-bit or 24-bit integers");
}

#if SONAVEL_WITH_SNDFILE
// The library writes through these calls, so that every byte goes by
// WriteAll, with its errors, to the file the whole-file replacement gave.
struct ContainerWriter::State {
  os::OutputFile& file;
  std::string name;
  SignalFormat format;
  Container container;
  SNDFILE* sound = nullptr;
  // The first error of a write to the descriptor, thrown once the library
  // has given up.
  std::exception_ptr failure;
  std::vector<int> justified;

  ~State() {
    if (sound != nullptr) sf_close(sound);
  }

  static State& Of(void* user) { return *static_cast<State*>(user); }

  static sf_count_t Length(void* user) { return Of(user).file.Length(); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    return Of(user).file.Seek(offset, whence);
  }
  static sf_count_t Read(void* data, sf_count_t count, void* user) {
    const std::int64_t got = Of(user).file.Read(data, static_cast<std::size_t>(count));
    return got < 0 ? 0 : got;
  }
  static sf_count_t WriteBytes(const void* data, sf_count_t count, void* user) {
    State& state = Of(user);
    if (state.failure) return 0;
    try {
      WriteAll(state.file, state.name,
               {Bytes(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(count))});
      return count;
    } catch (...) {
      state.failure = std::current_exception();
      return 0;
    }
  }
  static sf_count_t Tell(void* user) { return Of(user).file.Seek(0, SEEK_CUR); }

  // Throws the descriptor's error if there was one, or else a write error
  // for a failure of the library's own.
  [[noreturn]] void Fail(Failure failure) const {
    if (this->failure) std::rethrow_exception(this->failure);
    throw FileError(failure, name, 0);
  }
};

ContainerWriter::ContainerWriter(os::OutputFile& file, const std::string& name, Container container,
                                 const SignalFormat& format)
    : state_(new State{file, name, format, container, nullptr, nullptr, {}}) {
  if (container == Container::kFlac) CheckSoundFileFormat(SoundFileType::kFlac, format);
  // The header is written again at the end, at the start of the file.
  if (file.Seek(0, SEEK_CUR) < 0) throw FileError(Failure::kCreate, name, errno);
  SF_VIRTUAL_IO io{&State::Length, &State::Seek, &State::Read, &State::WriteBytes, &State::Tell};
  SF_INFO info{};
  info.samplerate = format.sampleRate;
  info.channels = format.channels;
  info.format = MajorFormatOf(container) | SubtypeOf(format.encoding);
  state_->sound = sf_open_virtual(&io, SFM_WRITE, &info, state_.get());
  if (state_->sound == nullptr) state_->Fail(Failure::kCreate);
  if (container != Container::kFlac && format.channelMask != 0) {
    const ChannelMap channels = ChannelMap::Sounding(format.channelMask);
    std::vector<int> map;
    for (int i = 0; i < channels.Count(); ++i)
      map.push_back(LibraryChannelOf(channels.SpeakerAt(i)));
    // The library answers 0 either way; its error tells.
    sf_command(state_->sound, SFC_SET_CHANNEL_MAP_INFO, map.data(),
               static_cast<int>(map.size() * sizeof(int)));
    if (sf_error(state_->sound) != SF_ERR_NO_ERROR) state_->Fail(Failure::kCreate);
  }
  // The peaks are not counted by raw writes: no chunk claims them.
  sf_command(state_->sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // The header goes now (FLAC would wait for the first sample), so that a
  // signal without samples is still a whole file.
  sf_command(state_->sound, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  if (state_->failure) state_->Fail(Failure::kWrite);
}

ContainerWriter::~ContainerWriter() = default;

void ContainerWriter::Write(const std::uint8_t* data, std::size_t bytes) {
  State& state = *state_;
  if (state.container != Container::kFlac) {
    // The bytes go as they are: the container's samples are little-endian
    // and interleaved like the buffer's.
    if (sf_write_raw(state.sound, data, static_cast<sf_count_t>(bytes)) !=
        static_cast<sf_count_t>(bytes))
      state.Fail(Failure::kWrite);
    return;
  }
  const std::size_t width = static_cast<std::size_t>(BytesPerSample(state.format.encoding));
  std::size_t samples = bytes / width;
  // Whole frames at a time, as the library takes them.
  const std::size_t chunk =
      kFlacChunk - kFlacChunk % static_cast<std::size_t>(state.format.channels);
  state.justified.resize(std::min(samples, chunk));
  while (samples > 0) {
    const std::size_t now = std::min(samples, chunk);
    LeftJustify(data, now, state.format.encoding, state.justified.data());
    if (sf_write_int(state.sound, state.justified.data(), static_cast<sf_count_t>(now)) !=
        static_cast<sf_count_t>(now))
      state.Fail(Failure::kWrite);
    data += now * width;
    samples -= now;
  }
}

void ContainerWriter::Finish() {
  State& state = *state_;
  SNDFILE* sound = state.sound;
  state.sound = nullptr;
  if (sf_close(sound) != 0 || state.failure) state.Fail(Failure::kWrite);
}

#else
// Without the library only the canonical WAV header and raw PCM are written.
struct ContainerWriter::State {};

ContainerWriter::ContainerWriter(os::OutputFile&, const std::string& name, Container container,
                                 const SignalFormat& format) {
  (void)name;
  throw Error("Cannot write " + DescribeFormat(format) + " samples as " +
              (container == Container::kFlac ? "FLAC" : "WAV") + ": not in this build");
}

ContainerWriter::~ContainerWriter() = default;
void ContainerWriter::Write(const std::uint8_t*, std::size_t) {}
void ContainerWriter::Finish() {}
#endif

namespace {

// The container that holds `type` in `format` for `dataBytes` of samples,
// when the library writes it.
ContainerWriter::Container ContainerFor(SoundFileType type, const SignalFormat& format,
                                        std::uint64_t dataBytes) {
  if (type == SoundFileType::kFlac) return ContainerWriter::Container::kFlac;
  return WavLayoutFor(format, dataBytes) == WavLayout::kRf64
             ? ContainerWriter::Container::kRf64
             : ContainerWriter::Container::kWavExtensible;
}

// True when the file is written without the library: raw PCM, or the
// canonical WAV header.
bool WrittenDirectly(SoundFileType type, const SignalFormat& format, std::uint64_t dataBytes) {
  return type == SoundFileType::kRaw ||
         (type == SoundFileType::kWav && WavLayoutFor(format, dataBytes) == WavLayout::kCanonical);
}

}  // namespace

void SaveToSoundFile(const SignalBuffer& buffer, SoundFileType type, const std::string& fileName) {
  const SignalFormat& format = buffer.Format();
  if (WrittenDirectly(type, format, buffer.Size())) {
    if (type == SoundFileType::kRaw)
      SaveToFile(buffer, fileName);
    else
      SaveToWavFile(buffer, fileName);
    return;
  }
  CheckSoundFileFormat(type, format);
  WriteNewFile(fileName, [&](os::OutputFile& file) {
    ContainerWriter writer(file, fileName, ContainerFor(type, format, buffer.Size()), format);
    writer.Write(buffer);
    writer.Finish();
  });
}

void StreamToSoundFile(const SignalDefinition& signal, const SignalFormat& format,
                       SoundFileType type, const std::string& fileName,
                       const SynthesisOptions& options) {
  const std::uint64_t dataBytes = SignalBytes(signal, format);
  if (WrittenDirectly(type, format, dataBytes)) {
    if (type == SoundFileType::kRaw)
      StreamToFile(signal, format, fileName, options);
    else
      StreamToWavFile(signal, format, fileName, options);
    return;
  }
  CheckSoundFileFormat(type, format);
  CheckSynthesisFormat(format);
  WriteNewFile(fileName, [&](os::OutputFile& file) {
    ContainerWriter writer(file, fileName, ContainerFor(type, format, dataBytes), format);
    GenerateSignalInBlocks(
        signal, format, [&](const SignalBuffer& block) { writer.Write(block); }, options);
    writer.Finish();
  });
}

}  // namespace sonavel
