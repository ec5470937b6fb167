#pragma once

// Reading a recording: WAV (also WAVE_FORMAT_EXTENSIBLE and RF64), FLAC, or
// raw PCM whose format the caller states. Samples come as doubles relative to
// full scale: an integer sample's most negative code reads -1, a float
// sample reads as it is stored.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace sonavel::analysis {

// How raw PCM is stored: signed little-endian integers of `bits` (16, 24 or
// 32) or 32-bit IEEE floats, interleaved channels.
struct RawFormat {
  int rate = 44100;
  int bits = 16;
  bool isFloat = false;
  int channels = 1;
};

struct SoundFormat {
  std::string container;  // "WAV", "FLAC" or "raw PCM"
  int rate = 0;
  int channels = 0;
  int bits = 0;  // of one stored sample
  bool isFloat = false;
  std::int64_t frames = 0;  // a sample of every channel each; -1: not known ahead
};

// "16-bit PCM", "32-bit float".
std::string DescribeEncoding(const SoundFormat& format);

// The samples a channel holds at full scale: at or beyond these it clipped.
// An integer encoding's largest and smallest codes; a float's +-1.
double PositiveFullScale(const SoundFormat& format);
double NegativeFullScale(const SoundFormat& format);

class SoundFileReader {
 public:
  // Opens `path`: as raw PCM in `raw` when it is given, otherwise as a WAV or
  // FLAC file known by its contents. Throws Error("Cannot read file <path>:
  // <reason>") when it cannot be opened, is not a format read here ("not a
  // WAV or FLAC file"), or is one that is damaged ("a damaged WAV file: no
  // 'data' chunk marker").
  SoundFileReader(const std::string& path, const std::optional<RawFormat>& raw);
  ~SoundFileReader();
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  const SoundFormat& Format() const { return format_; }

  // Reads the next frames, interleaved, into `samples` (a whole number of
  // frames long); returns the frames read, 0 at the end. Throws Error("Cannot
  // read file <path>: <reason>") when the file fails part way, or holds a
  // sample that is not a number or infinite ("it is damaged: sample <frame,
  // from 0> of channel <from 1> is not a number").
  std::int64_t Read(std::span<double> samples);

 private:
  struct Handle;
  std::string path_;
  std::unique_ptr<Handle> handle_;
  SoundFormat format_;
  std::int64_t framesRead_ = 0;
};

}  // namespace sonavel::analysis
