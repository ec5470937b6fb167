#include "analysis/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "synthesis/error.h"

namespace sonavel::analysis {

struct SoundFileReader::Handle {
  SNDFILE* file = nullptr;
  ~Handle() {
    if (file != nullptr) sf_close(file);
  }
};

namespace {

[[noreturn]] void CannotRead(const std::string& path, const std::string& reason) {
  throw Error("Cannot read file " + path + ": " + reason);
}

int RawSubformat(const RawFormat& raw) {
  if (raw.isFloat) return SF_FORMAT_FLOAT;
  switch (raw.bits) {
    case 16:
      return SF_FORMAT_PCM_16;
    case 24:
      return SF_FORMAT_PCM_24;
    case 32:
      return SF_FORMAT_PCM_32;
  }
  return 0;
}

// The container's name, or none for one not read here.
const char* ContainerName(int major) {
  switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
      return "WAV";
    case SF_FORMAT_FLAC:
      return "FLAC";
    case SF_FORMAT_RAW:
      return "raw PCM";
  }
  return nullptr;
}

// Bits of a sample and whether it is a float; false for an encoding that is
// neither PCM nor float.
bool ReadEncoding(int subformat, SoundFormat& format) {
  format.isFloat = false;
  switch (subformat) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      format.bits = 8;
      return true;
    case SF_FORMAT_PCM_16:
      format.bits = 16;
      return true;
    case SF_FORMAT_PCM_24:
      format.bits = 24;
      return true;
    case SF_FORMAT_PCM_32:
      format.bits = 32;
      return true;
    case SF_FORMAT_FLOAT:
      format.bits = 32;
      format.isFloat = true;
      return true;
    case SF_FORMAT_DOUBLE:
      format.bits = 64;
      format.isFloat = true;
      return true;
  }
  return false;
}

}  // namespace

std::string DescribeEncoding(const SoundFormat& format) {
  return std::to_string(format.bits) + (format.isFloat ? "-bit float" : "-bit PCM");
}

double PositiveFullScale(const SoundFormat& format) {
  if (format.isFloat) return 1.0;
  // The largest code over the scale of the smallest: 32767/32768 for 16 bits.
  return 1.0 - std::ldexp(1.0, 1 - format.bits);
}

double NegativeFullScale(const SoundFormat&) {
  return -1.0;
}

SoundFileReader::SoundFileReader(const std::string& path, const std::optional<RawFormat>& raw)
    : path_(path), handle_(std::make_unique<Handle>()) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) CannotRead(path, std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(fd);
    CannotRead(path, std::strerror(error));
  }

  SF_INFO info{};
  if (raw) {
    info.samplerate = raw->rate;
    info.channels = raw->channels;
    info.format = SF_FORMAT_RAW | RawSubformat(*raw) | SF_ENDIAN_LITTLE;
    if (!sf_format_check(&info)) {
      ::close(fd);
      CannotRead(path, "that raw PCM format cannot be read");
    }
  }
  // libsndfile closes the descriptor with the file, also when opening fails.
  handle_->file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (handle_->file == nullptr) CannotRead(path, "not a WAV or FLAC file");

  const char* container = ContainerName(info.format & SF_FORMAT_TYPEMASK);
  if (container == nullptr) CannotRead(path, "not a WAV or FLAC file");
  format_.container = container;
  if (!ReadEncoding(info.format & SF_FORMAT_SUBMASK, format_))
    CannotRead(path, "its samples are neither PCM nor float");
  if (info.channels < 1) CannotRead(path, "it has no channel");
  format_.rate = info.samplerate;
  format_.channels = info.channels;
  format_.frames = info.frames;
  // Float samples as they are stored, not scaled to the integers' range.
  sf_command(handle_->file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
}

SoundFileReader::~SoundFileReader() = default;

std::int64_t SoundFileReader::Read(std::span<double> samples) {
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / format_.channels;
  const sf_count_t read = sf_readf_double(handle_->file, samples.data(), frames);
  if (read < frames && sf_error(handle_->file) != SF_ERR_NO_ERROR)
    CannotRead(path_, sf_strerror(handle_->file));
  return read;
}

}  // namespace sonavel::analysis
