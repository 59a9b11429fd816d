// Blocks of memory for whole pictures (tens of megabytes), taken so that
// first touching them is cheap where the system allows: on Linux in huge
// pages (one fault per 2 MiB instead of per 4 KiB, which halves the time of a
// shrink); elsewhere plain heap memory. Contents are not initialised.
#pragma once

#include <cstddef>

namespace bv {

// nullptr when the memory cannot be had. Thread-safe.
void* AllocateLargeBlock(std::size_t bytes);
// Releases a block from AllocateLargeBlock (nullptr is ignored).
void FreeLargeBlock(void* block);

// Asks for huge pages under memory already allocated elsewhere (a string's
// buffer about to be filled), for the whole 2 MiB pages inside it; only a
// hint, and nothing on systems without them. Best called before the memory
// is first touched.
void AdviseLargeBuffer(void* memory, std::size_t bytes);

// Maps in, at once, the pages of memory about to be written whole (a file's
// bytes about to be read into it): one call instead of a fault per page.
// Only a hint, and nothing where the system has no such call.
void PrefaultBuffer(void* memory, std::size_t bytes);

// Gives the whole pages inside memory back to the system: their contents are
// not needed again (a file's bytes already read). The memory stays the
// caller's and may be freed as usual; what it holds there is undefined (on
// Linux, zeros). Nothing where the system has no such call.
void ReleasePages(void* memory, std::size_t bytes);

}  // namespace bv
