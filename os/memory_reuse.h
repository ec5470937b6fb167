#pragma once

// Keeping freed memory for reuse, where the allocator can be told to.

#include <cstddef>

namespace sonavel::os {

// Blocks up to `bytes` come from the heap (not fresh mappings) and freed
// memory is only given back past four times that, so that buffers freed and
// made again at a steady pace cost no page faults. Nothing where the allocator
// has no such settings.
void KeepFreedBuffers(std::size_t bytes);

}  // namespace sonavel::os
