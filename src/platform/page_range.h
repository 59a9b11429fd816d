// The whole pages that lie inside a piece of memory, for the systems' calls
// that take page-aligned ranges.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bv {

inline constexpr std::size_t kSmallPage = 4096;

struct PageRange {
  void* first = nullptr;  // the first whole page
  std::size_t bytes = 0;  // 0: no whole page inside
};

// The pages of `page` bytes (a power of two) wholly inside [memory, memory + bytes).
inline PageRange InnerPages(void* memory, std::size_t bytes, std::size_t page = kSmallPage) {
  auto from = reinterpret_cast<std::uintptr_t>(memory);
  std::uintptr_t first = (from + page - 1) & ~(std::uintptr_t{page} - 1);
  std::uintptr_t last = (from + bytes) & ~(std::uintptr_t{page} - 1);
  if (first >= last) return {};
  return {reinterpret_cast<void*>(first), last - first};
}

}  // namespace bv
