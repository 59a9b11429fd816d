#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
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

void AdviseLargeBuffer(void* memory, std::size_t bytes) {
  auto from = reinterpret_cast<std::uintptr_t>(memory);
  std::uintptr_t first = (from + kHugePage - 1) & ~(kHugePage - 1);
  std::uintptr_t last = (from + bytes) & ~(kHugePage - 1);
  if (bytes < kHugePage || first >= last) return;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void PrefaultBuffer(void* memory, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::uintptr_t kPage = 4096;
  auto from = reinterpret_cast<std::uintptr_t>(memory);
  std::uintptr_t first = (from + kPage - 1) & ~(kPage - 1);
  std::uintptr_t last = (from + bytes) & ~(kPage - 1);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)bytes;
#endif
}

void ReleasePages(void* memory, std::size_t bytes) {
  constexpr std::uintptr_t kPage = 4096;
  auto from = reinterpret_cast<std::uintptr_t>(memory);
  std::uintptr_t first = (from + kPage - 1) & ~(kPage - 1);
  std::uintptr_t last = (from + bytes) & ~(kPage - 1);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace bv
