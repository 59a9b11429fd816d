// What tells one state of a folder's entries from the next without listing
// it: the folder's identity and the two times the file system sets whenever
// an entry is added, removed or renamed in it. Rewriting a file in place
// changes neither (that file's own times change); the caller still looks at
// such files one by one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"

namespace bv {

struct FolderStamp {
  FileIdentity id;
  int64_t mod_ns = 0;     // last write, ns since the Unix epoch
  int64_t change_ns = 0;  // last change of the folder's record (its entries, times or rights)
  bool operator==(const FolderStamp&) const = default;
};

// The stamp of the folder at path, links followed; nothing when it is missing,
// not a folder or cannot be looked at. One system call on Linux; one handle
// and two queries on Windows.
std::optional<FolderStamp> StampFolder(const std::filesystem::path& path);
// The same for a path given as UTF-8 text, with no std::filesystem::path made
// (whose parsing costs more than the system call on Linux).
std::optional<FolderStamp> StampFolderUtf8(const std::string& path);

// Whether the file system holding path is one known to set both times of a
// folder at every change of its entries, as seen from this machine: the local
// file systems that follow POSIX on Linux (ext4, btrfs, xfs, tmpfs, ...) and
// NTFS and ReFS on Windows. False for anything else (FAT on Windows, which
// leaves a folder's times alone; network and FUSE file systems, whose times
// may come from elsewhere or not be kept) and on any failure: such folders are
// listed every time.
bool FolderTimesTrackEntries(const std::filesystem::path& path);

}  // namespace bv
