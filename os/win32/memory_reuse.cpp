#include "os/memory_reuse.h"

namespace sonavel::os {

// The Windows heap keeps freed blocks itself; it has nothing to set.
void KeepFreedBuffers(std::size_t) {}

}  // namespace sonavel::os
