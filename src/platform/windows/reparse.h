// Which reparse points are links to us: mount points (directory junctions)
// and symbolic links. Every other kind (cloud-storage placeholders,
// deduplicated or compressed files, app execution aliases) is an ordinary
// file or folder, read through as any other.
#pragma once

#include <windows.h>

namespace bv {

inline bool IsLinkReparseTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_MOUNT_POINT || tag == IO_REPARSE_TAG_SYMLINK;
}

}  // namespace bv
