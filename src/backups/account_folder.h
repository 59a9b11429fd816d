// What an account's backup folder holds, as the store reads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backups/backup_name.h"
#include "base/error.h"

namespace bv {

inline constexpr const char* kSourceFileName = "source";
inline constexpr const char* kHoldFileName = "hold";

struct BackupFile {
  std::string FileName;
  BackupName Parsed;
  uint64_t Size = 0;
};

// The backups in dir (regular files with a backup's name, never a link),
// newest first; nothing else. An empty list when dir does not exist.
Result<std::vector<BackupFile>> ScanBackups(const std::filesystem::path& dir);

// Removes what writes of a killed process left in dir: temporary files of a
// backup, of `source` or of `hold` (RemoveStaleTemps, old enough only).
void RemoveBackupLeftovers(const std::filesystem::path& dir);

// The text of one of the folder's small files (source, hold); nothing when
// it is missing or unreadable.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path);

}  // namespace bv
