#include "platform/large_memory.h"

#include <windows.h>

#include <cstdlib>

#include "platform/page_range.h"

namespace bv {

// Large pages on Windows need a privilege that user accounts lack, so these
// are plain heap blocks.
void* AllocateLargeBlock(std::size_t bytes) { return std::malloc(bytes > 0 ? bytes : 1); }

void FreeLargeBlock(void* block) { std::free(block); }

void AdviseLargeBuffer(void*, std::size_t) {}

void PrefaultBuffer(void*, std::size_t) {}

// MEM_RESET: the pages' contents need not be kept (nor written to the
// paging file); they stay committed to the heap block that holds them.
void ReleasePages(void* memory, std::size_t bytes) {
  PageRange pages = InnerPages(memory, bytes);
  if (pages.bytes > 0) VirtualAlloc(pages.first, pages.bytes, MEM_RESET, PAGE_NOACCESS);
}

}  // namespace bv
