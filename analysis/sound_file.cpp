#include "analysis/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "signal/error.h"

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

// The container that the first bytes of `fd` name, read without moving its
// offset: "WAV" (RIFF, RIFX, RF64 or BW64), "FLAC" (fLaC, also behind an
// ID3v2 tag), or none. Only these are handed to libsndfile, whose decoders
// for other formats speak on standard error.
const char* ClaimedContainer(int fd) {
  unsigned char head[10] = {};
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
    // Shorter than a header: let libsndfile say what is missing.
    if (::pread(fd, head, 4, 0) == 4 && std::memcmp(head, "RIFF", 4) == 0) return "WAV";
    return nullptr;
  }
  for (const char* magic : {"RIFF", "RIFX", "RF64", "BW64"})
    if (std::memcmp(head, magic, 4) == 0) return "WAV";
  if (std::memcmp(head, "fLaC", 4) == 0) return "FLAC";
  if (std::memcmp(head, "ID3", 3) == 0) {
    const off_t size = ((head[6] & 0x7F) << 21) | ((head[7] & 0x7F) << 14) |
                       ((head[8] & 0x7F) << 7) | (head[9] & 0x7F);
    unsigned char after[4] = {};
    if (::pread(fd, after, 4, 10 + size) == 4 && std::memcmp(after, "fLaC", 4) == 0) return "FLAC";
  }
  return nullptr;
}

// libsndfile's reason why a file it knows could not be opened, as a clause:
// "Error in WAV file. No 'data' chunk marker." reads "no 'data' chunk marker".
std::string DamageOf(const char* said) {
  std::string reason = said != nullptr ? said : "";
  for (const std::string prefix : {"Error in WAV file. ", "Error : ", "Error: "})
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  // A file that begins as one of these and is not recognised has a header
  // that does not hold together.
  if (reason.empty() || reason == "Format not recognised") reason = "its header cannot be read";
  if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
      std::islower(static_cast<unsigned char>(reason[1])))
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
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
  const char* claimed = raw ? "raw PCM" : ClaimedContainer(fd);
  if (claimed == nullptr) {
    ::close(fd);
    CannotRead(path, "not a WAV or FLAC file");
  }
  // libsndfile closes the descriptor with the file, also when opening fails.
  handle_->file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (handle_->file == nullptr)
    CannotRead(path,
               std::string("a damaged ") + claimed + " file: " + DamageOf(sf_strerror(nullptr)));

  const char* container = ContainerName(info.format & SF_FORMAT_TYPEMASK);
  if (container == nullptr) CannotRead(path, "not a WAV or FLAC file");
  format_.container = container;
  if (!ReadEncoding(info.format & SF_FORMAT_SUBMASK, format_))
    CannotRead(path, "its samples are neither PCM nor float");
  if (info.channels < 1) CannotRead(path, "it has no channel");
  format_.rate = info.samplerate;
  format_.channels = info.channels;
  // A stream that does not say its length (a FLAC file may not) reads as
  // of unknown length.
  format_.frames = info.frames == SF_COUNT_MAX || info.frames < 0 ? -1 : info.frames;
  // Float samples as they are stored, not scaled to the integers' range.
  sf_command(handle_->file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
}

SoundFileReader::~SoundFileReader() = default;

std::int64_t SoundFileReader::Read(std::span<double> samples) {
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / format_.channels;
  const sf_count_t read = sf_readf_double(handle_->file, samples.data(), frames);
  if (read < frames && sf_error(handle_->file) != SF_ERR_NO_ERROR)
    CannotRead(path_,
               "a damaged " + format_.container + " file: " + DamageOf(sf_strerror(handle_->file)));
  // A float sample that is no number is damage, not a level (an integer
  // sample is always one).
  const std::size_t count =
      format_.isFloat ? static_cast<std::size_t>(read) * static_cast<std::size_t>(format_.channels)
                      : 0;
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(samples[i])) {
      const std::int64_t frame = framesRead_ + static_cast<std::int64_t>(i) / format_.channels;
      const int channel = static_cast<int>(i % static_cast<std::size_t>(format_.channels)) + 1;
      CannotRead(path_, "it is damaged: sample " + std::to_string(frame) + " of channel " +
                            std::to_string(channel) + " is " +
                            (std::isnan(samples[i]) ? "not a number" : "infinite"));
    }
  framesRead_ += read;
  return read;
}

}  // namespace sonavel::analysis
