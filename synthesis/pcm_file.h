#pragma once

#include <string>

#include "synthesis/signal_buffer.h"

namespace sonavel {

// Writes the buffer byte for byte as a raw PCM data file (no header), creating
// the file or truncating an existing one without asking. The name is used as
// given. Throws Error("Cannot create file <name>") when the file cannot be
// created and Error("Stream write error") when not every byte reaches it; a
// partly written file stays.
void SaveToFile(const SignalBuffer& buffer, const std::string& fileName);

}  // namespace sonavel
