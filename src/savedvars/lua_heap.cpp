#include "savedvars/lua_heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace bv::savedvars {
namespace {

// Chunks start small (most files are a few kilobytes) and double up to the
// largest, which the system maps on its own and takes back whole.
constexpr size_t kFirstChunk = size_t{64} << 10;
constexpr size_t kLargestChunk = size_t{4} << 20;

}  // namespace

LuaHeap::~LuaHeap() {
  for (void* chunk : chunks_) std::free(chunk);
}

void* LuaHeap::take(size_t size) {
  const size_t c = classOf(size);
  if (Free* block = free_[c]) {
    free_[c] = block->next;
    return block;
  }
  const size_t rounded = sizeOf(c);
  if (static_cast<size_t>(end_ - next_) < rounded) {
    // The rest of the chunk goes to the free lists of the sizes it fits.
    while (static_cast<size_t>(end_ - next_) >= 16) {
      const size_t piece = sizeOf(classWithin(static_cast<size_t>(end_ - next_)));
      give(next_, piece);
      next_ += piece;
    }
    const size_t size = chunkSize_ == 0 ? kFirstChunk : std::min(chunkSize_ * 2, kLargestChunk);
    auto* chunk = static_cast<char*>(std::malloc(size));
    if (chunk == nullptr || !keep(chunk)) {
      std::free(chunk);
      return nullptr;
    }
    chunkSize_ = size;
    next_ = chunk;
    end_ = chunk + chunkSize_;
  }
  void* block = next_;
  next_ += rounded;
  return block;
}

bool LuaHeap::keep(void* chunk) {
  try {
    chunks_.push_back(chunk);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void LuaHeap::give(void* block, size_t size) {
  Free* free = new (block) Free{free_[classOf(size)]};
  free_[classOf(size)] = free;
}

void* LuaHeap::Resize(void* block, size_t oldSize, size_t newSize) {
  if (block == nullptr) oldSize = 0;
  const bool wasSmall = oldSize <= kSmallMax;
  const bool small = newSize <= kSmallMax;
  if (newSize == 0) {
    if (block == nullptr) return nullptr;
    if (wasSmall) {
      give(block, oldSize);
    } else {
      std::free(block);
    }
    return nullptr;
  }
  if (!wasSmall && !small) return std::realloc(block, newSize);
  if (block != nullptr && wasSmall && small && classOf(oldSize) == classOf(newSize)) return block;
  void* grown = small ? take(newSize) : std::malloc(newSize);
  if (grown == nullptr) {
    // Making a block smaller must not fail: it stays where it is, and a
    // large one becomes a small one, freed with the chunks at the end.
    if (newSize > oldSize) return nullptr;
    if (!wasSmall) keep(block);
    return block;
  }
  if (block != nullptr) {
    std::memcpy(grown, block, std::min(oldSize, newSize));
    if (wasSmall) {
      give(block, oldSize);
    } else {
      std::free(block);
    }
  }
  return grown;
}

}  // namespace bv::savedvars
