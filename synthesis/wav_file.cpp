#include "synthesis/wav_file.h"

#include "synthesis/file_output.h"
#include "synthesis/signal_format.h"

namespace sonavel {
namespace {

constexpr std::uint16_t kPcmFormat = 1;
constexpr std::uint32_t kFormatChunkSize = 16;
// What the RIFF size counts beyond the data: "WAVE", the format chunk with
// its 8-byte head, and the data chunk's head.
constexpr std::uint32_t kRiffOverhead = kWavHeaderSize - 8;

class HeaderWriter {
 public:
  explicit HeaderWriter(std::array<std::uint8_t, kWavHeaderSize>& bytes) : bytes_(bytes) {}
  void Tag(const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) bytes_[at_++] = static_cast<std::uint8_t>(tag[i]);
  }
  void Little(std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes_[at_++] = static_cast<std::uint8_t>(value >> (8 * i));
  }

 private:
  std::array<std::uint8_t, kWavHeaderSize>& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::uint32_t dataBytes) {
  std::array<std::uint8_t, kWavHeaderSize> bytes{};
  HeaderWriter out(bytes);
  out.Tag("RIFF");
  out.Little(kRiffOverhead + dataBytes, 4);
  out.Tag("WAVE");
  out.Tag("fmt ");
  out.Little(kFormatChunkSize, 4);
  out.Little(kPcmFormat, 2);
  out.Little(kChannelCount, 2);
  out.Little(kSampleRate, 4);
  out.Little(kBytesPerSecond, 4);
  out.Little(kBytesPerSample, 2);
  out.Little(kBitsPerSample, 2);
  out.Tag("data");
  out.Little(dataBytes, 4);
  return bytes;
}

void SaveToWavFile(const SignalBuffer& buffer, const std::string& fileName) {
  static_assert(SignalBuffer::kMaxSize <= 0xFFFFFFFFu - kRiffOverhead);
  const auto header = WavHeader(static_cast<std::uint32_t>(buffer.Size()));
  WriteWholeFile(fileName, {Bytes(header), Bytes(buffer.Data(), buffer.Size())});
}

}  // namespace sonavel
