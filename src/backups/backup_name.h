// The names of backup files and of the folders that hold them.
//
// A backup of an account's SavedVariables file is named
//   <UTC modification time, 2026-12-15T21-04-05Z>-<first 12 hex digits of the
//   SHA-256 of the raw file>[-replaced].lua.gz
// (no colons, so the name is valid on Windows too); "-replaced" marks the
// copy of a file that a restore replaced. Anything else in a backup folder is
// not a backup: it is never counted, pruned or restored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bv {

struct BackupName {
  int64_t ModSeconds = 0;  // seconds since the Unix epoch (UTC)
  std::string Hash;        // 12 lowercase hexadecimal digits
  bool Replaced = false;

  std::string Text() const;
};

inline constexpr size_t kBackupHashDigits = 12;

// The name for a file modified at modTimeNs (nanoseconds since the Unix
// epoch, rounded down to the second) whose SHA-256 is sha256Hex (at least 12
// lowercase hexadecimal digits; only the first 12 are used).
BackupName MakeBackupName(int64_t modTimeNs, std::string_view sha256Hex, bool replaced);

// The parts of a backup's file name; nothing for any other name (including
// an impossible date or a name that does not spell its parts exactly).
std::optional<BackupName> ParseBackupName(std::string_view name);

// Whether text is at least 12 lowercase hexadecimal digits.
bool IsHashHex(std::string_view text);

// Whether name can stand as one folder name under the backups: not empty,
// not "." or "..", no separator ('/', '\\'), no ':' (a drive or a stream on
// Windows), no control character, at most 255 bytes.
bool IsSafePathComponent(std::string_view name);

}  // namespace bv
