#pragma once

// Replacing a file whole: a save either leaves the complete new file at the
// path or what was there before.

#include <functional>
#include <string>

#include "os/output_file.h"

namespace sonavel::os {

// Saves the file `fileName` (UTF-8, used as given; an existing file is
// replaced without asking), with `write` writing its bytes to the file it is
// given:
// - A new file, or an existing regular file (or a link to one, which stays a
//   link), is written to a temporary file in the same folder, flushed to the
//   disk and only then renamed over the target. A new file gets the
//   permissions a new file gets, a replaced one keeps its mode (and its owner
//   where that is allowed). On any failure the temporary file goes and what
//   was at the path stays as it was.
// - Anything else at the path (a device, a pipe, a link to nothing) is opened
//   and written in place.
// Throws FileFailure (kCreate when the file cannot be made, or an existing
// one may not be written; kWrite when its bytes do not all reach the disk).
// When `write` throws, its exception goes on and the file is left as it was
// (a device or pipe has what went to it).
void SaveWholeFile(const std::string& fileName, const std::function<void(OutputFile&)>& write);

}  // namespace sonavel::os
