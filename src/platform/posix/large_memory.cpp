#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace bv {

namespace {
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
}

void* AllocateLargeBlock(std::size_t bytes) {
  if (bytes < kHugePage) return std::malloc(bytes > 0 ? bytes : 1);
  void* block = nullptr;
  if (posix_memalign(&block, kHugePage, bytes) != 0) return nullptr;
  // Only a hint: where transparent huge pages are off it changes nothing.
  madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

void FreeLargeBlock(void* block) { std::free(block); }

}  // namespace bv
