#pragma once

// SHA-256 of a whole buffer, for tests that pin every byte of a long signal
// in one line.

#include <cstdint>
#include <span>
#include <string>

namespace sonavel::test {

// The digest as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace sonavel::test
