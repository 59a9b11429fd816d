// Memory given back to the system after big work. The program idles beside
// the game for hours; a pass that read a 30 MB SavedVariables file must not
// leave the allocator holding its buffers until the next one.
#pragma once

namespace bv {

// Has every later large allocation (a file's bytes, a record, a compressed
// body: a megabyte and more) mapped on its own, so that freeing it hands its
// pages back at once. On Linux glibc otherwise raises its threshold for that
// to the size of each such block freed and keeps the next ones in its heaps;
// Windows' heap already takes blocks of about a megabyte and more straight
// from the system and frees them to it. Process-wide; idempotent.
void MapLargeBlocksApart();

// Hands the allocator's free memory back to the system: the free pages
// inside its heaps (the many small blocks of an interpreter or a value tree,
// freed, leave whole pages unused) and its heaps' free tops. Costs a walk
// over the free lists (well under a millisecond on a small heap): for after
// big work, not for every pass. Thread-safe.
void GiveBackFreeMemory();

}  // namespace bv
