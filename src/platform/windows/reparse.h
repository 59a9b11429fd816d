// Which reparse points are links to us: mount points (directory junctions)
// and symbolic links. Every other kind (cloud-storage placeholders,
// deduplicated or compressed files, app execution aliases) is an ordinary
// file or folder, read through as any other.
#pragma once

#include <windows.h>

#include <filesystem>

namespace bv {

inline bool IsLinkReparseTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_MOUNT_POINT || tag == IO_REPARSE_TAG_SYMLINK;
}

// Asks the reparse point at `path` itself (not what it leads to) for its
// tag. One whose tag cannot be read (under Wine: none of its symbolic links)
// counts as a link: never followed.
bool ReparsePointIsLink(const std::filesystem::path& path);

}  // namespace bv
