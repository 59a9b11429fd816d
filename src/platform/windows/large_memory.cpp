#include "platform/large_memory.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>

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
  constexpr std::uintptr_t kPage = 4096;
  auto from = reinterpret_cast<std::uintptr_t>(memory);
  std::uintptr_t first = (from + kPage - 1) & ~(kPage - 1);
  std::uintptr_t last = (from + bytes) & ~(kPage - 1);
  if (first < last)
    VirtualAlloc(reinterpret_cast<void*>(first), last - first, MEM_RESET, PAGE_NOACCESS);
}

}  // namespace bv
