#pragma once

// The careful write shared by the file formats and by output to a pipe: every
// byte reaches its place or the caller learns that it did not, and a file is
// replaced whole or not at all.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

namespace sonavel {

using Bytes = std::span<const std::uint8_t>;

// Writes the pieces to `fd` one after the other, taking the kernel's partial
// writes and interrupted calls in its stride. Throws FileError("Stream write
// error") naming `name` and the system's reason when a write fails or the
// descriptor takes no more bytes.
void WriteAll(int fd, const std::string& name, std::initializer_list<Bytes> pieces);

// Saves the pieces as the file `fileName` (the name is used as given; an
// existing file is replaced without asking):
// - A new file, or an existing regular file (or a link to one, which stays a
//   link), is written to a temporary file in the same folder, flushed to the
//   disk and only then renamed over the target. A new file gets the
//   permissions the umask gives, a replaced one keeps its mode (and its owner
//   where that is allowed). On any failure the temporary file goes and what
//   was at the path stays as it was.
// - Anything else at the path (a device such as /dev/null, a FIFO, a link
//   to nothing) is opened and written in place.
// Throws FileError("Cannot create file <name>") when the file cannot be made,
// or an existing one may not be written, and FileError("Stream write error")
// when not every byte reaches it; both carry the system's reason.
void WriteWholeFile(const std::string& fileName, std::initializer_list<Bytes> pieces);

// Saves the file `fileName` as WriteWholeFile does, with `write` writing its
// bytes to the descriptor it is given. When `write` throws, its error goes on
// and the file is left as it was (a device or FIFO has what went to it).
void WriteNewFile(const std::string& fileName, const std::function<void(int fd)>& write);

}  // namespace sonavel
