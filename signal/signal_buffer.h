#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "signal/signal_format.h"

namespace sonavel {

// The samples of a signal in its format (signal_format.h): frames of
// interleaved little-endian samples, first frame first, nothing else. Behaves
// like an in-memory stream whose size is a 32-bit signed number: it never
// grows past its limit (kMaxSize = 2^31 - 1 bytes unless a smaller one is
// given), and a growth that cannot be had throws Error("Out of memory while
// expanding memory stream") with the content kept.
// Storage is contiguous and does not move while the buffer does not grow.
class SignalBuffer {
 public:
  static constexpr std::size_t kMaxSize = 0x7FFFFFFF;

  // An empty buffer of the default format.
  explicit SignalBuffer(std::size_t maxSize = kMaxSize) : maxSize_(maxSize) {}
  explicit SignalBuffer(const SignalFormat& format, std::size_t maxSize = kMaxSize)
      : format_(format), maxSize_(maxSize) {}

  const SignalFormat& Format() const { return format_; }
  const std::uint8_t* Data() const { return bytes_.data(); }
  std::size_t Size() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }

  // Grows by `bytes` zero bytes and returns where they start, or throws. The
  // room taken is exactly what is asked for (a whole signal, or one block of
  // it); room left by Truncate is used again.
  std::uint8_t* Extend(std::size_t bytes);
  // Drops everything from byte `size` on.
  void Truncate(std::size_t size) {
    if (size < bytes_.size()) bytes_.resize(size);
  }

 private:
  // Makes room for `more` bytes beyond the current size, or throws.
  void Reserve(std::size_t more);

  SignalFormat format_ = kDefaultSignalFormat;
  std::size_t maxSize_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace sonavel
