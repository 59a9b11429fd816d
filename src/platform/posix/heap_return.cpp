#include "platform/heap_return.h"

#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bv {

namespace {
// Blocks from this size on are mapped on their own; below it, the heaps'
// reuse of freed memory is worth more than giving it back at once.
constexpr int kMapFrom = 1 << 20;
// The free top of a heap past this is given back as it is freed: glibc's
// own first bound, which it would otherwise raise with the first
// threshold.
constexpr int kTrimFrom = 128 << 10;
}  // namespace

#if defined(__GLIBC__)

// Setting either bound also stops glibc from moving them as blocks are freed.
void MapLargeBlocksApart() {
  mallopt(M_MMAP_THRESHOLD, kMapFrom);
  mallopt(M_TRIM_THRESHOLD, kTrimFrom);
}

void GiveBackFreeMemory() { malloc_trim(0); }

#else

// Other C libraries (musl) map large blocks apart and give free pages back
// on their own.
void MapLargeBlocksApart() {}
void GiveBackFreeMemory() {}

#endif

}  // namespace bv
