#include "audio/device_name.h"

namespace sonavel {

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string CutAtCharacter(std::string_view name, std::size_t maxBytes) {
  if (name.size() <= maxBytes) return std::string(name);
  // name[maxBytes] is the first byte left out: back up while it continues the
  // character before it, so that the whole character goes.
  std::size_t end = maxBytes;
  while (end > 0 && IsContinuationByte(name[end])) --end;
  return std::string(name.substr(0, end));
}

}  // namespace sonavel
