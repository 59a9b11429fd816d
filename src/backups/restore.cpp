// Putting a backup back, and the hold on the file it wrote.
#include <algorithm>
#include <system_error>

#include "backups/account_folder.h"
#include "backups/backup_name.h"
#include "backups/store.h"
#include "base/gzip.h"
#include "base/path_text.h"
#include "base/sha256.h"
#include "platform/file_query.h"
#include "platform/files.h"
#include "platform/regular_file.h"

namespace bv {
namespace {

// The recorded path must name the account's own file, whichever separator
// it uses, absolutely (never relative to wherever the program runs), with no
// "." or ".." step on the way.
bool isAccountFile(std::string path, const std::string& account) {
  if (!PathFromUtf8(path).is_absolute()) return false;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos) {
    return false;
  }
  return path.ends_with("/WTF/Account/" + account + "/SavedVariables/Brisvane.lua");
}

}  // namespace

Result<std::filesystem::path> BackupStore::restoreDir(const std::string& flavor,
                                                      const std::string& account,
                                                      const std::string& key,
                                                      const std::string& name) const {
  Result<std::filesystem::path> account_dir = accountDir(flavor, account);
  if (!account_dir) return account_dir;
  if (!key.empty()) {
    if (!IsInstallKey(key)) return Fail("\"" + key + "\" is not the key of an installation.");
    return *account_dir / PathFromUtf8(key);
  }
  // No installation named: the old folder, where one was left, else the
  // only installation with backups of the account.
  Result<std::vector<AccountBackups>> all = list();
  if (!all) return Fail(all.error());
  std::vector<std::string> keys;
  for (const AccountBackups& a : *all) {
    if (a.Flavor != flavor || a.Account != account) continue;
    if (a.Key.empty()) return *account_dir;
    keys.push_back(a.Key);
  }
  if (keys.empty()) {
    return Fail("There is no backup " + name + " of account " + account + " (" + flavor + ").");
  }
  if (keys.size() > 1) {
    return Fail(Error(std::make_shared<const ErrorData>(
        "Account " + account + " (" + flavor +
            ") has backups of more than one installation: name the installation too.",
        errSeveralInstallations.data())));
  }
  return *account_dir / PathFromUtf8(keys[0]);
}

Error BackupStore::Restore(const std::string& flavor, const std::string& account,
                           const std::string& key, const std::string& name,
                           const std::function<bool()>& gameRunning) {
  if (Result<std::filesystem::path> d = accountDir(flavor, account); !d) return d.error();
  std::optional<BackupName> parsed = ParseBackupName(name);
  if (!parsed) return Error::New("\"" + name + "\" is not the name of a backup.");
  if (gameRunning && gameRunning()) return errGameRunning;

  std::lock_guard lock(mu_);
  migrate();
  Result<std::filesystem::path> dir = restoreDir(flavor, account, key, name);
  if (!dir) return dir.error();
  const std::filesystem::path backup = *dir / PathFromUtf8(name);
  if (!StatFollow(backup)) {
    return Error::New("There is no backup " + name + " of account " + account + " (" + flavor +
                      ").");
  }
  std::optional<std::string> source = ReadSmallFile(*dir / kSourceFileName);
  if (!source || !isAccountFile(*source, account)) {
    return Error::New("The location of the SavedVariables file of account " + account + " (" +
                      flavor + ") is not known: it cannot be restored.");
  }

  // The whole backup is checked before anything is touched.
  Result<std::string> gz = ReadRegularFile(backup, kMaxBackupContentBytes);
  if (!gz) return Wrap(gz.error(), "The backup " + name + " cannot be read");
  Result<std::string> content = GzipDecompress(*gz, kMaxBackupContentBytes);
  if (!content || !Sha256Hex(*content).starts_with(parsed->Hash)) {
    return Error::New("The backup " + name + " is damaged and cannot be restored.");
  }

  const std::filesystem::path target = PathFromUtf8(*source);
  if (std::optional<FileInfo> now = StatFollow(target)) {
    Result<std::string> current = ReadRegularFile(target, kMaxBackupContentBytes);
    if (!current) {
      return Wrap(current.error(), "The current file cannot be read, so it was not replaced");
    }
    if (Error err = writeBackup(*dir, now->mod_ns, Sha256Hex(*current), *current, true)) {
      return Wrap(err, "The current file could not be kept, so it was not replaced");
    }
  }
  if (Error err = WriteFileAtomic(target, *content)) {
    return Wrap(err, "The backup could not be restored");
  }
  std::optional<FileInfo> written = StatFollow(target);
  if (!written) return Error::New("The backup was restored, but the file cannot be found now.");
  const std::string sig = FileSignature(written->mod_ns, written->size);
  // The hold lives where Held looks: in the folder of the file's
  // installation (also for a backup read from an old folder).
  const std::filesystem::path holdDir = installDir(flavor, account, InstallKey(*source));
  Error held = MakeDirs(holdDir);
  if (!held) held = WriteFileAtomic(holdDir / kHoldFileName, sig);
  if (held) {
    return Wrap(held, "The backup was restored, but it may be uploaded before the game uses it");
  }
  if (Error err = prune()) return Wrap(err, "The backup was restored; pruning the backups failed");
  return {};
}

bool BackupStore::Held(const std::string& flavor, const std::string& account,
                       const std::string& sourcePath, const std::string& sig) {
  Result<std::filesystem::path> account_dir = accountDir(flavor, account);
  if (!account_dir) return false;
  const std::filesystem::path dir = *account_dir / PathFromUtf8(InstallKey(sourcePath));
  std::lock_guard lock(mu_);
  migrate();
  const std::filesystem::path hold = dir / kHoldFileName;
  std::optional<std::string> held = ReadSmallFile(hold);
  if (!held) return false;
  if (*held == sig) return true;
  // A caller that read the signature before a restore finished still sees
  // the old one: the hold ends only when the file on disk has changed.
  std::optional<FileInfo> now = StatFollow(PathFromUtf8(sourcePath));
  if (now && *held == FileSignature(now->mod_ns, now->size)) return true;
  std::error_code ec;
  std::filesystem::remove(hold, ec);
  return false;
}

}  // namespace bv
