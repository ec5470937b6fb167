#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavel {

// 16-bit signed little-endian mono samples at 44100 per second, first sample
// first, nothing else. Behaves like an in-memory stream whose size is a 32-bit
// signed number: it never grows past its limit (kMaxSize = 2^31 - 1 bytes
// unless a smaller one is given), and a growth that cannot be had throws
// Error("Out of memory while expanding memory stream") with the content kept.
// Storage is contiguous and does not move while the buffer does not grow.
class SignalBuffer {
 public:
  static constexpr std::size_t kMaxSize = 0x7FFFFFFF;

  explicit SignalBuffer(std::size_t maxSize = kMaxSize) : maxSize_(maxSize) {}

  const std::uint8_t* Data() const { return bytes_.data(); }
  std::size_t Size() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }

  // Grows by `bytes` zero bytes and returns where they start, or throws. The
  // room taken is exactly what is asked for: a whole signal at a time.
  std::uint8_t* Extend(std::size_t bytes);
  // Drops everything from byte `size` on.
  void Truncate(std::size_t size) {
    if (size < bytes_.size()) bytes_.resize(size);
  }

 private:
  // Makes room for `more` bytes beyond the current size, or throws.
  void Reserve(std::size_t more);

  std::size_t maxSize_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace sonavel
