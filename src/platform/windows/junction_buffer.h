// The reparse data that turns an empty folder into a directory junction
// (IO_REPARSE_TAG_MOUNT_POINT), built apart from the system call so its
// layout can be checked where junctions cannot be made.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bv {

// `target` is an absolute Windows path ("C:\\Games\\...", no "\\??\\").
// Layout: tag (4 bytes), data length (2), reserved (2), substitute name
// offset and length, print name offset and length (2 each, in bytes, without
// the terminating zero), then "\\??\\" + target and target, each followed by a
// zero character. Nothing when the whole would not fit the system's largest
// reparse buffer (kMaxReparseBuffer bytes).
inline constexpr size_t kMaxReparseBuffer = 16 * 1024;  // MAXIMUM_REPARSE_DATA_BUFFER_SIZE
std::optional<std::vector<unsigned char>> JunctionReparseBuffer(const std::wstring& target);

}  // namespace bv
