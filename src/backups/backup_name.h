// The names of backup files and of the folders that hold them.
//
// A backup of an account's SavedVariables file is named
//   <UTC modification time, 2026-12-15T21-04-05Z>-<first 12 hex digits of the
//   SHA-256 of the raw file>[-replaced].lua.gz
// (no colons, so the name is valid on Windows too); "-replaced" marks the
// copy of a file that a restore replaced. Anything else in a backup folder is
// not a backup: it is never counted, pruned or restored.
//
// The backups of one account of one installation are in
//   <flavor>/<account>/<installation key>/
// where the key is the first 8 hexadecimal digits of the SHA-256 of the
// installation folder's path (InstallKey), so that two installations with
// the same flavor and account (a native one and one in a Wine prefix, two
// game folders) never share a folder.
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

inline constexpr size_t kInstallKeyDigits = 8;

// The installation folder of an account's SavedVariables file
// (<installation>/<flavor>/WTF/Account/<account>/SavedVariables/Brisvane.lua,
// UTF-8, either separator on Windows): the path six levels up, spelled as in
// sourcePath. Empty for an empty path.
std::string InstallFolderOf(std::string_view sourcePath);

// The key of the installation folder of an account's file: the first 8
// lowercase hexadecimal digits of the SHA-256 of InstallFolderOf(sourcePath)
// as UTF-8. The same path text gives the same key on every run and system;
// paths are not normalised (the same folder spelled otherwise is another
// key, as the program finds each installation under one spelling).
std::string InstallKey(std::string_view sourcePath);

// Whether text is exactly 8 lowercase hexadecimal digits.
bool IsInstallKey(std::string_view text);

// Whether name can stand as one folder name under the backups: not empty,
// not "." or "..", no separator ('/', '\\'), no ':' (a drive or a stream on
// Windows), no control character, at most 255 bytes.
bool IsSafePathComponent(std::string_view name);

}  // namespace bv
