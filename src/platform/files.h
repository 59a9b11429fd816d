// File-system operations the portable code needs beyond std::filesystem:
// atomic replacement, folder tests that never throw, file identity and
// owner-only folder creation. Paths are std::filesystem::path built from
// UTF-8 (PathFromUtf8); on Windows the wide system calls are used.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace bv {

// Replaces the file at path with bytes: a temporary file (TempFileName of
// path's file name) is created exclusively (owner read/write) in the same
// folder, written, flushed to the disk, closed and renamed over path. A reader
// sees the old content or the new one, never a part. On failure the old file
// is untouched and the temporary file is gone; a missing folder is not
// created. A process killed meanwhile leaves the temporary file behind:
// RemoveStaleTemps clears it later.
[[nodiscard]] Error WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// The temporary file name for a write of target_name (UTF-8):
// ".bv-<target_name>-<12 random lower-case letters and digits>.tmp". Another
// target's temporary files never match (the fixed part after the name tells
// "Data.lua" from "Data.lua.bak").
std::string TempFileName(std::string_view target_name);
bool IsTempFileName(std::string_view name, std::string_view target_name);
// The target_name of a temporary file name; nothing for any other name.
std::optional<std::string> TempFileTarget(std::string_view name);

// Temporary files younger than this may belong to a write in progress, in
// this process or another one, and are left alone.
inline constexpr std::chrono::seconds kStaleTempAge{90};

// Removes the temporary files that killed writes of folder/target_name left:
// entries of folder whose name IsTempFileName, that are regular files (never
// a link, which is neither followed nor removed, nor a folder) and were last
// written at least min_age ago by the system's clock. Gives how many were
// removed; an error only when the folder cannot be listed. One that cannot be
// removed (held open on Windows, no permission) is skipped. The folder path
// itself is used as given, links included: the caller decides about it.
[[nodiscard]] Result<int> RemoveStaleTemps(const std::filesystem::path& folder,
                                           std::string_view target_name,
                                           std::chrono::seconds min_age = kStaleTempAge);

// Whether path exists and is a folder, links followed. Any failure is false.
bool IsDir(const std::filesystem::path& path);

// Identifies a file or folder independently of how its path is spelt:
// volume serial number and file index on Windows, device and inode elsewhere.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what path names, links followed; nothing on any failure.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// Creates path and any missing parents, owner-only (0700) where the system
// has such permissions. An existing folder is fine and is left as it is.
[[nodiscard]] Error MakeDirs(const std::filesystem::path& path);

// Makes the next WriteFileAtomic calls fail at one step, as a full disk or a
// busy target would (kNone turns it off). Not thread-safe against concurrent
// writes; meant for tests only.
enum class AtomicWriteFault { kNone, kCreate, kWrite, kFlush, kClose, kRename };
void InjectAtomicWriteFaultForTesting(AtomicWriteFault fault);

}  // namespace bv
