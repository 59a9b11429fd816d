/*
 * Allocates large buffers so that the kernel can back them with huge pages, and advises it about
 * existing memory. Results of the madvise calls are ignored, so a refusal goes unreported.
 */
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>

#include "platform/page_range.h"

namespace bv {

namespace {
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
}

void* AllocateLargeBlock(std::size_t bytes) {
  // malloc(0) may return null, which would look like a failure, so at least one byte is requested.
  if (bytes < kHugePage) return std::malloc(bytes > 0 ? bytes : 1);
  void* block = nullptr;
  if (posix_memalign(&block, kHugePage, bytes) != 0) return nullptr;
  // Only a hint: where transparent huge pages are off it changes nothing.
  madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

// Memory from malloc and from posix_memalign both goes back through free, so the block's size is
// not needed.
void FreeLargeBlock(void* block) { std::free(block); }

void AdviseLargeBuffer(void* memory, std::size_t bytes) {
  PageRange pages = InnerPages(memory, bytes, kHugePage);
  if (pages.bytes > 0) madvise(pages.first, pages.bytes, MADV_HUGEPAGE);
}

void PrefaultBuffer(void* memory, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  PageRange pages = InnerPages(memory, bytes);
  if (pages.bytes > 0) madvise(pages.first, pages.bytes, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)bytes;
#endif
}

void ReleasePages(void* memory, std::size_t bytes) {
  PageRange pages = InnerPages(memory, bytes);
  // Private anonymous pages lose their contents here and read as zeros when next touched.
  if (pages.bytes > 0) madvise(pages.first, pages.bytes, MADV_DONTNEED);
}

}  // namespace bv
