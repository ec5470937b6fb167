#include "files/wav_file.h"

#include "files/file_output.h"
#include "signal/signal_format.h"

namespace sonavel {
namespace {

// The format tag of the "fmt " chunk: integer PCM or IEEE float.
std::uint16_t FormatTagOf(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::kInteger16:
    case SampleEncoding::kInteger24:
    case SampleEncoding::kInteger32:
      return 1;
    case SampleEncoding::kFloat32:
      return 3;
  }
  return 0;  // not an encoding
}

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

std::array<std::uint8_t, kWavHeaderSize> WavHeader(const SignalFormat& format,
                                                   std::uint32_t dataBytes) {
  std::array<std::uint8_t, kWavHeaderSize> bytes{};
  HeaderWriter out(bytes);
  out.Tag("RIFF");
  out.Little(kRiffOverhead + dataBytes, 4);
  out.Tag("WAVE");
  out.Tag("fmt ");
  out.Little(kFormatChunkSize, 4);
  out.Little(FormatTagOf(format.encoding), 2);
  out.Little(format.channels, 2);
  out.Little(format.sampleRate, 4);
  out.Little(static_cast<std::uint32_t>(format.BytesPerSecond()), 4);
  out.Little(format.BytesPerFrame(), 2);
  out.Little(BitsPerSample(format.encoding), 2);
  out.Tag("data");
  out.Little(dataBytes, 4);
  return bytes;
}

void SaveToWavFile(const SignalBuffer& buffer, const std::string& fileName) {
  static_assert(SignalBuffer::kMaxSize <= 0xFFFFFFFFu - kRiffOverhead);
  const auto header = WavHeader(buffer.Format(), static_cast<std::uint32_t>(buffer.Size()));
  WriteWholeFile(fileName, {Bytes(header), Bytes(buffer.Data(), buffer.Size())});
}

}  // namespace sonavel
