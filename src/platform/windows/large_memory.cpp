#include "platform/large_memory.h"

#include <cstdlib>

namespace bv {

// Large pages on Windows need a privilege that user accounts lack, so these
// are plain heap blocks.
void* AllocateLargeBlock(std::size_t bytes) { return std::malloc(bytes > 0 ? bytes : 1); }

void FreeLargeBlock(void* block) { std::free(block); }

void AdviseLargeBuffer(void*, std::size_t) {}

void PrefaultBuffer(void*, std::size_t) {}

}  // namespace bv
