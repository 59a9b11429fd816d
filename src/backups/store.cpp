/*
 * Stores, lists, prunes and migrates backups in a tree of flavor, account and installation
 * folders. Keep and List take mu_ and run migrate() before their own work on the disk; the private
 * helpers take no lock and must not call those two, as the mutex is not recursive. A new copy goes
 * through writeBackup and then prune(), which gets its items from list(). List answers from
 * listed_ while unchanged() finds the folders as they were, and otherwise calls list() again.
 */
#include "backups/store.h"

#include <system_error>
#include <utility>

#include "backups/account_folder.h"
#include "backups/backup_name.h"
#include "base/gzip.h"
#include "base/path_text.h"
#include "platform/file_query.h"
#include "platform/files.h"

namespace bv {
namespace {

// Moves the content of an old account folder (one per flavor and account)
// into the folder of the installation its `source` names. The source is
// copied first, so that a backup is never there without it, and removed
// from the old folder last; a backup already in the new folder under the
// same name (moved by another process) is the same file. A failure leaves
// the rest where it was, to be read in place and moved at the next start.
void moveOldFolder(const std::filesystem::path& accountDir) {
  RemoveBackupLeftovers(accountDir);
  std::optional<std::string> source = ReadSmallFile(accountDir / kSourceFileName);
  // Without the source there is no path to compute the new folder's key from, so the folder stays
  // as it is.
  if (!source) return;
  const std::filesystem::path dir = accountDir / PathFromUtf8(InstallKey(*source));
  if (MakeDirs(dir)) return;
  // A missing file compares unequal to the text, so it is written as well. The move stops if that
  // write fails, before any backup has left the old folder.
  if (ReadSmallFile(dir / kSourceFileName) != *source &&
      WriteFileAtomic(dir / kSourceFileName, *source)) {
    return;
  }
  std::error_code ec;
  const std::filesystem::path hold = accountDir / kHoldFileName;
  // A hold already in the new folder wins; the old one is then removed at the end.
  if (std::filesystem::exists(hold, ec) && !std::filesystem::exists(dir / kHoldFileName, ec)) {
    std::filesystem::rename(hold, dir / kHoldFileName, ec);
  }
  Result<std::vector<BackupFile>> files = ScanBackups(accountDir);
  if (!files) return;
  bool moved = true;
  for (const BackupFile& b : *files) {
    const std::filesystem::path from = accountDir / PathFromUtf8(b.FileName);
    const std::filesystem::path to = dir / PathFromUtf8(b.FileName);
    if (std::filesystem::exists(to, ec)) {
      std::filesystem::remove(from, ec);
    } else {
      std::filesystem::rename(from, to, ec);
    }
    std::error_code probe;
    // An error counts only while the old file is still there: if another process moved it in the
    // meantime, the work is done. The second error code keeps this look from overwriting the
    // first.
    if (ec && std::filesystem::exists(from, probe)) moved = false;
  }
  // The old source must outlive the last backup here, as both a restore from this folder and the
  // next attempt to move it read that file.
  if (!moved) return;
  std::filesystem::remove(hold, ec);
  std::filesystem::remove(accountDir / kSourceFileName, ec);
}

}  // namespace

// Touches no file: old folders are moved on the first call that needs the disk. The clock is kept
// by reference and must outlive the store.
BackupStore::BackupStore(std::filesystem::path dataDir, const Clock& clock, PrunePolicy policy,
                         ToLocalFn toLocal, FolderListings::System listings)
    : root_(std::move(dataDir) / "backups"),
      clock_(clock),
      policy_(policy),
      toLocal_(std::move(toLocal)),
      listings_(std::move(listings)) {}

// Both names are checked before they are joined to the root, so that each adds exactly one level
// and a name such as ".." cannot lead out of it.
Result<std::filesystem::path> BackupStore::accountDir(const std::string& flavor,
                                                      const std::string& account) const {
  if (!IsSafePathComponent(flavor))
    return Fail("not a usable flavor folder name: \"" + flavor + "\"");
  if (!IsSafePathComponent(account)) {
    return Fail("not a usable account folder name: \"" + account + "\"");
  }
  return root_ / PathFromUtf8(flavor) / PathFromUtf8(account);
}

// Checks nothing itself: callers pass names that accountDir or list() has already accepted.
std::filesystem::path BackupStore::installDir(const std::string& flavor, const std::string& account,
                                              const std::string& key) const {
  std::filesystem::path dir = root_ / PathFromUtf8(flavor) / PathFromUtf8(account);
  if (!key.empty()) dir /= PathFromUtf8(key);
  return dir;
}

void BackupStore::migrate() const {
  if (migrated_) return;
  // Set before the work, so a failed move is not tried again on every call; the next store object
  // tries it.
  migrated_ = true;
  if (!IsDir(root_)) return;
  Result<std::vector<DirEntry>> flavors = ListDir(root_);
  if (!flavors) return;
  for (const DirEntry& f : *flavors) {
    if (!f.is_dir || f.is_link || !IsSafePathComponent(f.name)) continue;
    const std::filesystem::path flavorDir = root_ / PathFromUtf8(f.name);
    Result<std::vector<DirEntry>> accounts = ListDir(flavorDir);
    if (!accounts) continue;
    for (const DirEntry& a : *accounts) {
      if (!a.is_dir || a.is_link || !IsSafePathComponent(a.name)) continue;
      const std::filesystem::path dir = flavorDir / PathFromUtf8(a.name);
      // Only files directly in the account folder count, not those in its installation folders, so
      // an account already moved gives an empty list and is left alone.
      Result<std::vector<BackupFile>> old = ScanBackups(dir);
      if (old && !old->empty()) moveOldFolder(dir);
    }
  }
}

Error BackupStore::writeBackup(const std::filesystem::path& dir, int64_t modTimeNs,
                               const std::string& sha, std::string_view bytes, bool replaced) {
  // A backup is read back only on a restore: the fastest level takes most
  // of its compression's time off every pass, for a somewhat larger file.
  Result<std::string> gz = GzipCompress(bytes, kGzipFastestLevel);
  if (!gz) return gz.error();
  // The name depends on the second, the hash and the mark alone, so writing the same content with
  // the same time again replaces the same file.
  const std::string name = MakeBackupName(modTimeNs, sha, replaced).Text();
  Error err = WriteFileAtomic(dir / PathFromUtf8(name), *gz);
  if (!err) ++changes_;
  return err;
}

Error BackupStore::Keep(const KeepRequest& req) {
  Result<std::filesystem::path> account = accountDir(req.Flavor, req.Account);
  if (!account) return Wrap(account.error(), "back up");
  // The first 12 digits become part of the file name. With anything else there, ParseBackupName
  // would refuse the name and the copy would not count as a backup.
  if (!IsHashHex(req.Sha256)) return Error::New("back up: not a SHA-256 in hexadecimal");
  const std::filesystem::path dir = *account / PathFromUtf8(InstallKey(req.SourcePath));
  std::lock_guard lock(mu_);
  migrate();
  if (Error err = MakeDirs(dir)) return Wrap(err, "back up");
  // Leftovers are cleared once per folder in the life of this store, at the first Keep that
  // reaches it.
  if (cleared_.insert(dir).second) RemoveBackupLeftovers(dir);
  Result<std::vector<BackupFile>> have = ScanBackups(dir);
  if (!have) return Wrap(have.error(), "back up");
  // Only the newest backup is compared: contents A, B and then A again give three files. When it
  // matches, the call ends here, without pruning.
  if (!have->empty() &&
      have->front().Parsed.Hash == std::string_view(req.Sha256).substr(0, kBackupHashDigits)) {
    return {};
  }
  // The source first: a backup is never there without it.
  const std::filesystem::path source = dir / kSourceFileName;
  // Written only when it differs, so that an unchanged path does not cost a write for every new
  // backup.
  if (ReadSmallFile(source) != req.SourcePath) {
    if (Error err = WriteFileAtomic(source, req.SourcePath)) return Wrap(err, "back up");
  }
  if (Error err = writeBackup(dir, req.ModTimeNs, req.Sha256, req.Bytes, false)) {
    return Wrap(err, "back up");
  }
  if (Error err = prune()) return Wrap(err, "prune the backups");
  return {};
}

Error BackupStore::prune() {
  Result<std::vector<AccountBackups>> all = list();
  if (!all) return all.error();
  std::vector<PruneItem> items;
  std::vector<std::filesystem::path> paths;
  for (const AccountBackups& a : *all) {
    for (const BackupInfo& b : a.Backups) {
      // The key is part of the account's name here, so each installation has its own newest backup
      // and its own days. No part can contain a slash, so two different installations never give
      // the same text.
      items.push_back({a.Flavor + "/" + a.Account + "/" + a.Key, b.ModTime, b.Name, b.Size});
      paths.push_back(installDir(a.Flavor, a.Account, a.Key) / PathFromUtf8(b.Name));
    }
  }
  Error first;
  // The indexes fit paths as well as items, as both are filled in step. A file that cannot be
  // removed does not stop the others; the first error is the one returned.
  for (size_t i : PruneBackups(items, clock_.WallNow(), toLocal_, policy_)) {
    std::error_code ec;
    std::filesystem::remove(paths[i], ec);
    if (ec && !first) first = Error::New("remove " + PathToUtf8(paths[i]) + ": " + ec.message());
  }
  // Raised even when nothing was removed, so a Keep that adds a copy normally raises the count
  // twice.
  ++changes_;
  return first;
}

Result<std::vector<AccountBackups>> BackupStore::List() const {
  std::lock_guard lock(mu_);
  migrate();
  // The folders are looked at each time, also before the first list, so
  // that their listings settle from the start.
  const bool same = unchanged();
  // The look comes before list() reads the folders: a change made between the two shows at the
  // next look instead of being missed.
  if (listed_ && same) return *listed_;
  Result<std::vector<AccountBackups>> all = list();
  if (all) {
    listed_ = *all;
  } else {
    // The look above has already taken note of the change, so the next one may find nothing new.
    // An old list left here would then be returned as current.
    listed_.reset();
  }
  return all;
}

bool BackupStore::unchanged() const {
  bool kept = true;
  // The folders are named as UTF-8 text: a look at a kept listing then makes
  // no std::filesystem::path.
  auto look = [&](const std::string& dir) {
    std::optional<FolderListings::Listing> l = listings_.List(dir);
    // Once false it stays false, but the walk goes on so that the remaining folders are looked at
    // too. A folder that cannot be listed also counts as changed.
    kept = kept && l && l->kept;
    return l ? l->entries : nullptr;
  };
  // The same test as in list(): if the two walks chose different folders, a change could go
  // unnoticed.
  auto folder = [](const DirEntry& e) {
    return e.is_dir && !e.is_link && IsSafePathComponent(e.name);
  };
  const std::string root = PathToUtf8(root_);
  auto flavors = look(root);
  // With no root folder to look at, List falls through to list(), which returns an empty list when
  // the folder does not exist.
  if (!flavors) return false;
  for (const DirEntry& f : *flavors) {
    if (!folder(f)) continue;
    const std::string flavorDir = JoinPath(root, f.name);
    auto accounts = look(flavorDir);
    if (!accounts) continue;
    for (const DirEntry& a : *accounts) {
      if (!folder(a)) continue;
      const std::string dir = JoinPath(flavorDir, a.name);
      auto installs = look(dir);
      if (!installs) continue;
      for (const DirEntry& i : *installs) {
        // The entries are not needed at this last level; the look matters for its effect on kept.
        if (i.is_dir && !i.is_link && IsInstallKey(i.name)) (void)look(JoinPath(dir, i.name));
      }
    }
  }
  return kept;
}

// A folder that cannot be read fails the whole list. A partial one would let prune() work out the
// total size from only some of the backups.
Result<std::vector<AccountBackups>> BackupStore::list() const {
  std::vector<AccountBackups> out;
  if (!IsDir(root_)) return out;
  // One installation's backups of an account, when it has any.
  auto add = [&](const std::string& flavor, const std::string& account, const std::string& key,
                 const std::filesystem::path& dir) -> Error {
    Result<std::vector<BackupFile>> files = ScanBackups(dir);
    if (!files) return files.error();
    if (files->empty()) return {};
    AccountBackups entry{
        flavor, account, key, ReadSmallFile(dir / kSourceFileName).value_or(""), {}};
    for (const BackupFile& b : *files) {
      entry.Backups.push_back(
          {b.FileName,
           std::chrono::system_clock::time_point(std::chrono::seconds(b.Parsed.ModSeconds)), b.Size,
           b.Parsed.Replaced});
    }
    out.push_back(std::move(entry));
    return {};
  };
  Result<std::vector<DirEntry>> flavors = ListDir(root_);
  if (!flavors) return Fail(flavors.error());
  for (const DirEntry& f : *flavors) {
    if (!f.is_dir || f.is_link || !IsSafePathComponent(f.name)) continue;
    const std::filesystem::path flavorDir = root_ / PathFromUtf8(f.name);
    Result<std::vector<DirEntry>> accounts = ListDir(flavorDir);
    if (!accounts) return Fail(accounts.error());
    for (const DirEntry& a : *accounts) {
      if (!a.is_dir || a.is_link || !IsSafePathComponent(a.name)) continue;
      const std::filesystem::path dir = flavorDir / PathFromUtf8(a.name);
      // An old folder not moved: read as it is.
      if (Error err = add(f.name, a.name, "", dir)) return Fail(err);
      // Read after the account folder itself, so an old folder's entry, with its empty key, comes
      // before those of the installations.
      Result<std::vector<DirEntry>> installs = ListDir(dir);
      if (!installs) return Fail(installs.error());
      for (const DirEntry& i : *installs) {
        if (!i.is_dir || i.is_link || !IsInstallKey(i.name)) continue;
        if (Error err = add(f.name, a.name, i.name, dir / PathFromUtf8(i.name))) return Fail(err);
      }
    }
  }
  return out;
}

}  // namespace bv
