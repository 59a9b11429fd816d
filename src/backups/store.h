// The last good copies of each account's SavedVariables file, gzip-compressed
// in <data folder>/backups/<flavor>/<account>/<installation key>/ (see
// backup_name.h): one folder per account of each installation.
//
// Beside the backups such a folder holds two small text files: `source`, the
// path of the account's file (recorded by Keep, used by Restore), and `hold`,
// the signature ("<mod time ns>:<size>") of a file Restore wrote, so that the
// program leaves that file alone until the game rewrites it.
//
// Earlier versions kept one folder per flavor and account
// (<flavor>/<account>/, shared by every installation). The first call of a
// store moves such a folder's content into the folder of the installation
// its `source` names; one that cannot be moved (no `source`, or a move
// failed) stays and is listed and restored as it is, with an empty key.
//
// Calls are serialized by the store; several processes may use one folder
// (every file is replaced whole). Nothing throws.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backups/prune.h"
#include "base/clock.h"
#include "base/error.h"
#include "platform/folder_listings.h"

namespace bv {

// The largest SavedVariables file restored or kept as a replaced copy.
inline constexpr uint64_t kMaxBackupContentBytes = uint64_t{256} << 20;

inline const Error errGameRunning =
    Error::New("The game is running: close it before restoring a backup.");
// A restore that names no installation, of an account with backups of more
// than one.
inline const Error errSeveralInstallations =
    Error::New("The account has backups of more than one installation: name the installation.");

struct KeepRequest {
  std::string Flavor;      // the flavor folder's name
  std::string Account;     // the account folder's name
  std::string SourcePath;  // UTF-8: .../WTF/Account/<Account>/SavedVariables/Brisvane.lua
  int64_t ModTimeNs = 0;   // the file's modification time
  std::string Sha256;      // the SHA-256 of Bytes in hexadecimal (lowercase)
  std::string_view Bytes;  // the file's raw content
};

struct BackupInfo {
  std::string Name;  // the file's name, as Restore takes it
  std::chrono::system_clock::time_point ModTime;
  uint64_t Size = 0;  // compressed, on disk
  bool Replaced = false;
};

struct AccountBackups {
  std::string Flavor;
  std::string Account;
  std::string Key;     // the installation's key; empty for an old folder left as it was
  std::string Source;  // empty when not recorded
  std::vector<BackupInfo> Backups;  // newest first, never empty
};

class BackupStore {
 public:
  // dataDir is the program's data folder (DataDir()); the clock's wall time
  // and toLocal decide which calendar days the pruning keeps. `listings` is
  // how List looks at the store's folders (folder_listings.h; empty
  // functions: the system's).
  BackupStore(std::filesystem::path dataDir, const Clock& clock, PrunePolicy policy = PrunePolicy(),
              ToLocalFn toLocal = ToLocalTime, FolderListings::System listings = {});

  // Keeps a copy of a file that was read and converted successfully, then
  // prunes every account's backups (PruneBackups). A content equal to the
  // account's newest backup (by hash) adds nothing. On failure nothing is
  // half-written and the backups are as they were; a pruning failure is
  // reported after the copy was kept.
  [[nodiscard]] Error Keep(const KeepRequest& req);

  // Every account of every installation that has backups, by flavor,
  // account name and key (an old folder first). A missing backups folder is
  // an empty list. Made again only when a folder of the store changed, here
  // or in another process.
  [[nodiscard]] Result<std::vector<AccountBackups>> List() const;

  // Puts the content of backup `name` back in place of the account's file in
  // the installation whose key is `key`. An empty key names the account's
  // only installation (or its old folder, when there is one); with backups
  // of several it is refused (errSeveralInstallations). Refused
  // (errGameRunning, nothing touched) while gameRunning() says so;
  // the backup is read and checked whole first (a damaged one is refused);
  // the current file, if there is one, is kept as a backup of its own marked
  // replaced (failing that, nothing is replaced); then the file is replaced
  // atomically and held (see Held).
  [[nodiscard]] Error Restore(const std::string& flavor, const std::string& account,
                              const std::string& key, const std::string& name,
                              const std::function<bool()>& gameRunning);

  // Whether the account's file at sourcePath, whose signature is sig now, is
  // still the one a restore wrote: the program must not read or upload it. A
  // different signature ends the hold for good.
  bool Held(const std::string& flavor, const std::string& account, const std::string& sourcePath,
            const std::string& sig);

  // <dataDir>/backups
  const std::filesystem::path& Root() const { return root_; }

  // Counts this store's changes to the backups (copies written, pruning
  // done): a list made when it was n is still current while it is n, unless
  // another process changed the folder.
  uint64_t Changes() const { return changes_.load(); }

 private:
  Result<std::filesystem::path> accountDir(const std::string& flavor,
                                           const std::string& account) const;
  // The folder of one installation's backups of the account; an empty key is
  // the account's old folder itself.
  std::filesystem::path installDir(const std::string& flavor, const std::string& account,
                                   const std::string& key) const;
  // The folder Restore reads backup `name` from (see Restore). mu_ held.
  Result<std::filesystem::path> restoreDir(const std::string& flavor, const std::string& account,
                                           const std::string& key, const std::string& name) const;
  // Moves the old folders' content into the installations' folders, the
  // first time only (see the top of this file). mu_ held.
  void migrate() const;
  Error writeBackup(const std::filesystem::path& dir, int64_t modTimeNs, const std::string& sha,
                    std::string_view bytes, bool replaced);
  Error prune();
  Result<std::vector<AccountBackups>> list() const;
  // Whether every folder list() reads still has the entries it had at the
  // last look (each listing kept by listings_); every folder is looked at,
  // so that each settles. mu_ held.
  bool unchanged() const;

  std::filesystem::path root_;
  const Clock& clock_;
  PrunePolicy policy_;
  ToLocalFn toLocal_;
  mutable std::mutex mu_;
  std::set<std::filesystem::path> cleared_;  // account folders cleared of leftovers
  mutable bool migrated_ = false;
  std::atomic<uint64_t> changes_{0};
  // The tray asks for the list every half minute; it is made again only when
  // a folder of the store changed. Every file in the store is written under a
  // temporary name and renamed, or removed, so each change shows in its
  // folder's stamp.
  mutable FolderListings listings_;
  mutable std::optional<std::vector<AccountBackups>> listed_;
};

}  // namespace bv
