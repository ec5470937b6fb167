/*
 * Fills a request in runs cut at the buffer's end, so one call may span several passes or stop
 * short when they run out.
 */
#include "audio/looping_reader.h"

#include <algorithm>
#include <cstring>

namespace sonavel {

std::size_t LoopingReader::Read(std::uint8_t* out, std::size_t count) {
  std::size_t copied = 0;
  while (copied < count && passesLeft_ > 0) {
    const std::size_t run = std::min(count - copied, length_ - position_);
    std::memcpy(out + copied, data_ + position_, run);
    copied += run;
    position_ += run;
    // Counted here, not on the next call, so that Finished turns true with the last byte copied.
    if (position_ == length_) {
      position_ = 0;
      --passesLeft_;
    }
  }
  return copied;
}

}  // namespace sonavel
