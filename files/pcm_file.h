#pragma once

#include <string>

#include "signal/signal_buffer.h"

namespace sonavel {

// Writes the buffer byte for byte as a raw PCM data file (no header), creating
// the file or replacing an existing one without asking, whole or not at all
// (WriteWholeFile in file_output.h). The name is used as given. Throws
// FileError("Cannot create file <name>") when the file cannot be created and
// FileError("Stream write error") when not every byte reaches it; what was at
// the path then stays as it was.
void SaveToFile(const SignalBuffer& buffer, const std::string& fileName);

}  // namespace sonavel
