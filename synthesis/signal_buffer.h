#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavel {

// 16-bit signed little-endian mono samples at 44100 per second, first sample
// first, nothing else. Behaves like an in-memory stream whose size is a 32-bit
// signed number: it never grows past MaxSize() bytes (2^31 - 1 unless a
// smaller limit is given), and a growth that cannot be had throws
// Error("Out of memory while expanding memory stream") with the content kept.
// Storage is contiguous and does not move while nothing is appended.
class SignalBuffer {
 public:
  static constexpr std::size_t kMaxSize = 0x7FFFFFFF;

  explicit SignalBuffer(std::size_t maxSize = kMaxSize) : maxSize_(maxSize) {}

  const std::uint8_t* Data() const { return bytes_.data(); }
  std::size_t Size() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }
  std::size_t MaxSize() const { return maxSize_; }

  // Makes room for `more` bytes beyond the current size, or throws.
  void Reserve(std::size_t more);
  void Append(std::uint8_t byte) {
    if (bytes_.size() == bytes_.capacity()) Grow();
    bytes_.push_back(byte);
  }
  // Grows by `bytes` zero bytes and returns where they start, or throws.
  std::uint8_t* Extend(std::size_t bytes);
  // Drops everything from byte `size` on.
  void Truncate(std::size_t size) {
    if (size < bytes_.size()) bytes_.resize(size);
  }
  // Appends bits 0-7, then bits 8-15 of the sample.
  void AppendSample(std::int32_t sample) {
    Append(static_cast<std::uint8_t>(sample & 0xFF));
    Append(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
  }

 private:
  void Grow();

  std::size_t maxSize_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace sonavel
