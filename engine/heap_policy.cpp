#include "engine/heap_policy.h"

#include <malloc.h>

namespace engine {

void KeepFreedMemoryForReuse() {
  // Fixed values also end the allocator's own adjustment of either threshold.
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace engine
