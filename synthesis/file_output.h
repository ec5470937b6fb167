#pragma once

// The careful write shared by the file formats and by output to a pipe: every
// byte reaches the descriptor or the caller learns that it did not.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

namespace sonavel {

using Bytes = std::span<const std::uint8_t>;

// Writes the pieces to `fd` one after the other, taking the kernel's partial
// writes and interrupted calls in its stride. Throws Error("Stream write
// error") when a write fails or the descriptor takes no more bytes.
void WriteAll(int fd, std::initializer_list<Bytes> pieces);

// Creates the file `fileName` (an existing one is truncated and replaced
// without asking; the name is used as given), writes the pieces with WriteAll
// and closes it. Throws Error("Cannot create file <name>") when it cannot be
// created and Error("Stream write error") when not every byte reaches it or
// closing reports a failure; a partly written file stays.
void WriteWholeFile(const std::string& fileName, std::initializer_list<Bytes> pieces);

// Creates the file `fileName` as WriteWholeFile does, hands its descriptor to
// `write` and closes it, also when `write` throws (its error goes on). Throws
// Error("Cannot create file <name>") when it cannot be created and
// Error("Stream write error") when closing reports a failure.
void WriteNewFile(const std::string& fileName, const std::function<void(int fd)>& write);

}  // namespace sonavel
