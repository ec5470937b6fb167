#pragma once

#include <cstddef>
#include <cstdint>

namespace sonavel {

// Reads one buffer `passes` times in a row, as one continuous stream: the
// first byte of a pass follows the last byte of the one before, with nothing
// left out, repeated or put between. The buffer is not copied.
class LoopingReader {
 public:
  LoopingReader(const std::uint8_t* data, std::size_t length, std::uint64_t passes)
      : data_(data), length_(length), passesLeft_(length == 0 ? 0 : passes) {}

  // Copies up to `count` bytes to `out`; fewer only when the last pass ends.
  std::size_t Read(std::uint8_t* out, std::size_t count);

  bool Finished() const { return passesLeft_ == 0; }

 private:
  const std::uint8_t* data_;
  std::size_t length_;
  std::size_t position_ = 0;  // within the current pass
  std::uint64_t passesLeft_;  // including the current one
};

}  // namespace sonavel
