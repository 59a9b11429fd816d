// The reparse data that turns an empty folder into a directory junction
// (IO_REPARSE_TAG_MOUNT_POINT), built apart from the system call so its
// layout can be checked where junctions cannot be made.
#pragma once

#include <string>
#include <vector>

namespace bv {

// `target` is an absolute Windows path ("C:\\Games\\...", no "\\??\\").
// Layout: tag (4 bytes), data length (2), reserved (2), substitute name
// offset and length, print name offset and length (2 each, in bytes, without
// the terminating zero), then "\\??\\" + target and target, each followed by a
// zero character.
std::vector<unsigned char> JunctionReparseBuffer(const std::wstring& target);

}  // namespace bv
