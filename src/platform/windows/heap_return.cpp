#include "platform/heap_return.h"

#include <windows.h>

#include <vector>

namespace bv {

// The system heap (HeapAlloc, under the C library's malloc) serves a block
// larger than its threshold (about 1 MB in a 64-bit process) with
// VirtualAlloc of its own and returns it with VirtualFree when it is freed:
// large blocks are already apart.
void MapLargeBlocksApart() {}

// HeapCompact joins each heap's free blocks and decommits the large free
// ones, so that the heaps' unused pages stop counting as the process's
// private memory. Every heap of the process: the C library's may be its own.
void GiveBackFreeMemory() {
  std::vector<HANDLE> heaps(16);
  DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (n > heaps.size()) {
    heaps.resize(n);
    n = GetProcessHeaps(n, heaps.data());
    if (n > heaps.size()) n = static_cast<DWORD>(heaps.size());
  }
  for (DWORD i = 0; i < n; ++i) HeapCompact(heaps[i], 0);
}

}  // namespace bv
