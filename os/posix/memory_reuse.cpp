#include "os/memory_reuse.h"

#include <malloc.h>

#include <climits>

namespace sonavel::os {

void KeepFreedBuffers(std::size_t bytes) {
  const int kept = bytes > INT_MAX / 4 ? INT_MAX / 4 : static_cast<int>(bytes);
  mallopt(M_MMAP_THRESHOLD, kept);
  mallopt(M_TRIM_THRESHOLD, 4 * kept);
}

}  // namespace sonavel::os
