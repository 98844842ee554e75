#include "platform/LargeBlocks.h"

#include <malloc.h>

namespace orvenda {

void ReturnLargeBlocksWhenFreed() {
    // A fixed threshold also stops the C library from raising it after each large free, which
    // would send the next arrays of a few megabytes to the heap, where freeing keeps them.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace orvenda
