#include "signal/signal_buffer.h"

#include <new>
#include <stdexcept>

#include "signal/error.h"

namespace sonavel {

void SignalBuffer::Reserve(std::size_t more) {
  if (more > maxSize_ - bytes_.size()) throw Error(kOutOfMemoryExpandingStream);
  try {
    bytes_.reserve(bytes_.size() + more);
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemoryExpandingStream);
  } catch (const std::length_error&) {
    throw Error(kOutOfMemoryExpandingStream);
  }
}

std::uint8_t* SignalBuffer::Extend(std::size_t bytes) {
  Reserve(bytes);
  const std::size_t start = bytes_.size();
  bytes_.resize(start + bytes);
  return bytes_.data() + start;
}

}  // namespace sonavel
