#pragma once

// The careful write shared by the file formats and by output to a pipe: every
// byte reaches its place or the caller learns that it did not, and a file is
// replaced whole or not at all.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "os/output_file.h"

namespace sonavel {

using Bytes = std::span<const std::uint8_t>;

// Writes the pieces to `file` one after the other, taking the system's
// partial writes and interrupted calls in its stride. Throws
// FileError("Stream write error") naming `name` and the system's reason when a
// write fails or the file takes no more bytes.
void WriteAll(os::OutputFile& file, const std::string& name, std::initializer_list<Bytes> pieces);

// Saves the pieces as the file `fileName` (UTF-8, used as given; an existing
// file is replaced without asking), replaced whole as os/whole_file.h tells:
// on any failure what was at the path stays as it was. Throws FileError("Cannot create file
// <name>") when the file cannot be made, or an existing one may not be written, and
// FileError("Stream write error") when not every byte reaches it; both carry the system's reason.
void WriteWholeFile(const std::string& fileName, std::initializer_list<Bytes> pieces);

// Saves the file `fileName` as WriteWholeFile does, with `write` writing its
// bytes to the file it is given. When `write` throws, its error goes on and
// the file is left as it was (a device or FIFO has what went to it).
void WriteNewFile(const std::string& fileName, const std::function<void(os::OutputFile&)>& write);

}  // namespace sonavel
