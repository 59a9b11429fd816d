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

Error BackupStore::Restore(const std::string& flavor, const std::string& account,
                           const std::string& name, const std::function<bool()>& gameRunning) {
  Result<std::filesystem::path> dir = accountDir(flavor, account);
  if (!dir) return dir.error();
  std::optional<BackupName> parsed = ParseBackupName(name);
  if (!parsed) return Error::New("\"" + name + "\" is not the name of a backup.");
  if (gameRunning && gameRunning()) return errGameRunning;

  std::lock_guard lock(mu_);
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
  if (Error err = WriteFileAtomic(*dir / kHoldFileName, sig)) {
    return Wrap(err, "The backup was restored, but it may be uploaded before the game uses it");
  }
  if (Error err = prune()) return Wrap(err, "The backup was restored; pruning the backups failed");
  return {};
}

bool BackupStore::Held(const std::string& flavor, const std::string& account,
                       const std::string& sig) {
  Result<std::filesystem::path> dir = accountDir(flavor, account);
  if (!dir) return false;
  std::lock_guard lock(mu_);
  const std::filesystem::path hold = *dir / kHoldFileName;
  std::optional<std::string> held = ReadSmallFile(hold);
  if (!held) return false;
  if (*held == sig) return true;
  // A caller that read the signature before a restore finished still sees
  // the old one: the hold ends only when the file on disk has changed.
  if (std::optional<std::string> source = ReadSmallFile(*dir / kSourceFileName)) {
    std::optional<FileInfo> now = StatFollow(PathFromUtf8(*source));
    if (now && *held == FileSignature(now->mod_ns, now->size)) return true;
  }
  std::error_code ec;
  std::filesystem::remove(hold, ec);
  return false;
}

}  // namespace bv
