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

BackupStore::BackupStore(std::filesystem::path dataDir, const Clock& clock, PrunePolicy policy,
                         ToLocalFn toLocal)
    : root_(std::move(dataDir) / "backups"),
      clock_(clock),
      policy_(policy),
      toLocal_(std::move(toLocal)) {}

Result<std::filesystem::path> BackupStore::accountDir(const std::string& flavor,
                                                      const std::string& account) const {
  if (!IsSafePathComponent(flavor))
    return Fail("not a usable flavor folder name: \"" + flavor + "\"");
  if (!IsSafePathComponent(account)) {
    return Fail("not a usable account folder name: \"" + account + "\"");
  }
  return root_ / PathFromUtf8(flavor) / PathFromUtf8(account);
}

Error BackupStore::writeBackup(const std::filesystem::path& dir, int64_t modTimeNs,
                               const std::string& sha, std::string_view bytes, bool replaced) {
  Result<std::string> gz = GzipCompress(bytes);
  if (!gz) return gz.error();
  const std::string name = MakeBackupName(modTimeNs, sha, replaced).Text();
  Error err = WriteFileAtomic(dir / PathFromUtf8(name), *gz);
  if (!err) ++changes_;
  return err;
}

Error BackupStore::Keep(const KeepRequest& req) {
  Result<std::filesystem::path> dir = accountDir(req.Flavor, req.Account);
  if (!dir) return Wrap(dir.error(), "back up");
  if (!IsHashHex(req.Sha256)) return Error::New("back up: not a SHA-256 in hexadecimal");
  std::lock_guard lock(mu_);
  if (Error err = MakeDirs(*dir)) return Wrap(err, "back up");
  if (cleared_.insert(*dir).second) RemoveBackupLeftovers(*dir);
  Result<std::vector<BackupFile>> have = ScanBackups(*dir);
  if (!have) return Wrap(have.error(), "back up");
  if (!have->empty() &&
      have->front().Parsed.Hash == std::string_view(req.Sha256).substr(0, kBackupHashDigits)) {
    return {};
  }
  // The source first: a backup is never there without it.
  const std::filesystem::path source = *dir / kSourceFileName;
  if (ReadSmallFile(source) != req.SourcePath) {
    if (Error err = WriteFileAtomic(source, req.SourcePath)) return Wrap(err, "back up");
  }
  if (Error err = writeBackup(*dir, req.ModTimeNs, req.Sha256, req.Bytes, false)) {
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
      items.push_back({a.Flavor + "/" + a.Account, b.ModTime, b.Name, b.Size});
      paths.push_back(root_ / PathFromUtf8(a.Flavor) / PathFromUtf8(a.Account) /
                      PathFromUtf8(b.Name));
    }
  }
  Error first;
  for (size_t i : PruneBackups(items, clock_.WallNow(), toLocal_, policy_)) {
    std::error_code ec;
    std::filesystem::remove(paths[i], ec);
    if (ec && !first) first = Error::New("remove " + PathToUtf8(paths[i]) + ": " + ec.message());
  }
  ++changes_;
  return first;
}

Result<std::vector<AccountBackups>> BackupStore::List() const {
  std::lock_guard lock(mu_);
  return list();
}

Result<std::vector<AccountBackups>> BackupStore::list() const {
  std::vector<AccountBackups> out;
  if (!IsDir(root_)) return out;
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
      Result<std::vector<BackupFile>> files = ScanBackups(dir);
      if (!files) return Fail(files.error());
      if (files->empty()) continue;
      AccountBackups entry{f.name, a.name, ReadSmallFile(dir / kSourceFileName).value_or(""), {}};
      for (const BackupFile& b : *files) {
        entry.Backups.push_back(
            {b.FileName,
             std::chrono::system_clock::time_point(std::chrono::seconds(b.Parsed.ModSeconds)),
             b.Size, b.Parsed.Replaced});
      }
      out.push_back(std::move(entry));
    }
  }
  return out;
}

}  // namespace bv
