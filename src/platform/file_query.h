// Read-only file-system queries that must behave alike on every system:
// listings that tell links (symbolic links, junctions) apart from folders,
// and lookups that follow links and keep the full time precision.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace bv {

struct DirEntry {
  std::string name;      // UTF-8
  bool is_dir = false;   // a real folder, not a link to one
  bool is_link = false;  // a symbolic link or directory junction
};

// The folder's entries without "." and "..", in ascending byte order of name.
Result<std::vector<DirEntry>> ListDir(const std::filesystem::path& dir);

struct FileInfo {
  bool is_dir = false;
  int64_t size = 0;
  int64_t mod_ns = 0;  // modification time, nanoseconds since the Unix epoch
};

// Looks a path up, following links; nothing when that fails.
std::optional<FileInfo> StatFollow(const std::filesystem::path& path);
// The same for a path given as UTF-8 text, with no std::filesystem::path made.
std::optional<FileInfo> StatFollowUtf8(const std::string& path);
// Whether a path given as UTF-8 text is a folder, links followed; any failure
// is false (IsDir of platform/files.h, with no std::filesystem::path made).
inline bool IsDirUtf8(const std::string& path) {
  std::optional<FileInfo> info = StatFollowUtf8(path);
  return info && info->is_dir;
}

// "<mod time in ns>:<size>": what tells one version of a file from the next.
// Every comparison of versions (the sync waiting for a file to settle, the
// hold on a restored file) uses this one text.
inline std::string FileSignature(int64_t modNs, int64_t size) {
  return std::to_string(modNs) + ":" + std::to_string(size);
}

}  // namespace bv
