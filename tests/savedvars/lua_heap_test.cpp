#include "savedvars/lua_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bv::savedvars {
namespace {

// Blocks of every size, small and large, made, grown, shrunk across the
// boundary and freed in a mixed order: each keeps its bytes, no two
// overlap, and a freed small block is taken again for its size.
TEST(LuaHeapTest, BlocksKeepTheirBytesThroughEveryResize) {
  struct Block {
    unsigned char* at;
    size_t size;
    unsigned char fill;
  };
  LuaHeap heap;
  std::vector<Block> blocks;
  auto check = [](const Block& b) {
    for (size_t i = 0; i < b.size; ++i) {
      if (b.at[i] != static_cast<unsigned char>(b.fill + i)) return false;
    }
    return true;
  };
  auto fill = [](Block& b, unsigned char with) {
    b.fill = with;
    for (size_t i = 0; i < b.size; ++i) b.at[i] = static_cast<unsigned char>(with + i);
  };
  uint64_t r = 88172645463325252ULL;
  auto next = [&r] {
    r ^= r << 13;
    r ^= r >> 7;
    r ^= r << 17;
    return r;
  };
  for (int step = 0; step < 20000; ++step) {
    const uint64_t pick = next();
    const size_t size = pick % 4 == 0 ? 1 + next() % (2 * LuaHeap::kSmallMax) : 1 + next() % 300;
    if (blocks.empty() || pick % 3 == 0) {
      Block b{static_cast<unsigned char*>(heap.Resize(nullptr, 0, size)), size, 0};
      ASSERT_NE(b.at, nullptr);
      fill(b, static_cast<unsigned char>(step));
      blocks.push_back(b);
      continue;
    }
    Block& b = blocks[next() % blocks.size()];
    ASSERT_TRUE(check(b)) << "step " << step;
    if (pick % 3 == 1) {  // freed
      EXPECT_EQ(heap.Resize(b.at, b.size, 0), nullptr);
      b = blocks.back();
      blocks.pop_back();
      continue;
    }
    const size_t kept = std::min(b.size, size);
    b.at = static_cast<unsigned char*>(heap.Resize(b.at, b.size, size));
    ASSERT_NE(b.at, nullptr);
    b.size = kept;
    ASSERT_TRUE(check(b)) << "step " << step << " resized to " << size;
    b.size = size;
    fill(b, static_cast<unsigned char>(step));
  }
  for (const Block& b : blocks) {
    EXPECT_TRUE(check(b));         // nothing overlapped
    heap.Resize(b.at, b.size, 0);  // large blocks are the caller's to free, as Lua does
  }
  // A freed small block is the next one taken of its size.
  for (size_t size : {size_t{40}, size_t{300}, LuaHeap::kSmallMax}) {
    void* one = heap.Resize(nullptr, 0, size);
    heap.Resize(one, size, 0);
    EXPECT_EQ(heap.Resize(nullptr, 0, size - 7), one) << size;
  }
}

}  // namespace
}  // namespace bv::savedvars
