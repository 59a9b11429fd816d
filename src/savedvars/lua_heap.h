// The interpreter's memory: its many small blocks carved from large chunks.
//
// A big SavedVariables file becomes millions of small strings, tables and
// nodes. Taken one by one from malloc, each pays a header and a call, and
// the heap grows a few pages at a time. Here the blocks of up to kSmallMax
// bytes come from chunks that grow to a few megabytes, with a free list per
// size (the interpreter says each block's size when it frees it, so no
// header is needed); larger blocks go to malloc. Everything goes back when
// the heap is destroyed, with the interpreter's state. Not thread-safe: one
// heap per state.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace bv::savedvars {

class LuaHeap {
 public:
  // Blocks up to this size are carved from the chunks: the strings, tables
  // and the node vectors of tables of up to about a hundred keys.
  static constexpr size_t kSmallMax = 4096;

  LuaHeap() = default;
  LuaHeap(const LuaHeap&) = delete;
  LuaHeap& operator=(const LuaHeap&) = delete;
  ~LuaHeap();

  // The interpreter's allocation function, without its ceiling: block of
  // oldSize bytes (nullptr and 0 for none) to newSize bytes (0: freed).
  // nullptr when memory runs out (never for a block made smaller or freed).
  void* Resize(void* block, size_t oldSize, size_t newSize);

 private:
  // Sizes go up 16 bytes at a time to 256, then 64 bytes at a time.
  static constexpr size_t kFine = 256;
  static constexpr size_t kClasses = kFine / 16 + (kSmallMax - kFine) / 64;
  static size_t classOf(size_t size) {
    return size <= kFine ? (size + 15) / 16 - 1 : kFine / 16 + (size - kFine + 63) / 64 - 1;
  }
  static size_t sizeOf(size_t c) {
    return c < kFine / 16 ? (c + 1) * 16 : kFine + (c + 1 - kFine / 16) * 64;
  }
  // The largest class whose blocks fit in size bytes (at least 16).
  static size_t classWithin(size_t size) {
    return size <= kFine ? size / 16 - 1 : kFine / 16 + (size - kFine) / 64 - 1;
  }

  void* take(size_t size);
  // Frees the chunk (or a large block turned small) with the heap; false
  // when even that record cannot be made.
  bool keep(void* chunk);
  void give(void* block, size_t size);

  struct Free {
    Free* next;
  };
  std::array<Free*, kClasses> free_{};
  char* next_ = nullptr;  // the current chunk's unused part
  char* end_ = nullptr;
  size_t chunkSize_ = 0;
  std::vector<void*> chunks_;
};

}  // namespace bv::savedvars
