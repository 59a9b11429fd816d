/*
 * Lists the backups in a folder, clears temporary files left beside them and reads small files
 * there. File names decide what counts: an entry whose name does not parse as a backup is passed
 * over, not reported.
 */
#include "backups/account_folder.h"

#include <algorithm>

#include "base/path_text.h"
#include "platform/file_query.h"
#include "platform/files.h"
#include "platform/regular_file.h"

namespace bv {

Result<std::vector<BackupFile>> ScanBackups(const std::filesystem::path& dir) {
  std::vector<BackupFile> out;
  // A missing folder means no backups yet and gives an empty list; a folder that exists but cannot
  // be listed is an error.
  if (!IsDir(dir)) return out;
  Result<std::vector<DirEntry>> entries = ListDir(dir);
  if (!entries) return Fail(entries.error());
  for (const DirEntry& e : *entries) {
    if (e.is_dir || e.is_link) continue;
    std::optional<BackupName> parsed = ParseBackupName(e.name);
    if (!parsed) continue;
    std::optional<FileInfo> info = StatFollow(dir / PathFromUtf8(e.name));
    if (!info || info->is_dir) continue;
    out.push_back({e.name, *parsed, static_cast<uint64_t>(info->size)});
  }
  // Newest first by the time in the name; equal times fall back to the name, descending, so the
  // order does not depend on the listing.
  std::sort(out.begin(), out.end(), [](const BackupFile& a, const BackupFile& b) {
    if (a.Parsed.ModSeconds != b.Parsed.ModSeconds) {
      return a.Parsed.ModSeconds > b.Parsed.ModSeconds;
    }
    return a.FileName > b.FileName;
  });
  return out;
}

void RemoveBackupLeftovers(const std::filesystem::path& dir) {
  Result<std::vector<DirEntry>> entries = ListDir(dir);
  if (!entries) return;
  for (const DirEntry& e : *entries) {
    std::optional<std::string> target = TempFileTarget(e.name);
    if (!target) continue;
    // Temporary files for other targets stay untouched.
    if (ParseBackupName(*target) || *target == kSourceFileName || *target == kHoldFileName) {
      (void)RemoveStaleTemps(dir, *target);
    }
  }
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
  Result<std::string> text = ReadRegularFile(path, 64 * 1024);
  if (!text) return std::nullopt;
  return *text;
}

}  // namespace bv
