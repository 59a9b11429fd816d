// The command line's backup commands (-list-backups, -restore-backup): they
// run instead of the tray, print to the given streams and give the exit code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backups/store.h"

namespace bv {

// Whether the game may be running: also when its processes cannot be
// listed, since replacing its files then is not safe.
bool GameMayBeRunning();

// A backup as the command line and the tray menu name it:
// "<flavor>/<account>/<installation key>/<backup name>", or
// "<flavor>/<account>/<backup name>" without a key: the account's only
// installation (see BackupStore::Restore).
struct BackupRef {
  std::string Flavor, Account, Key, Name;
  std::string Text() const {
    return Flavor + "/" + Account + "/" + (Key.empty() ? "" : Key + "/") + Name;
  }
};
// Nothing unless ref has three parts, or four whose third is an installation
// key (IsInstallKey).
std::optional<BackupRef> ParseBackupRef(std::string_view ref);

// Whether accounts holds backups of a's flavor and account from more than
// one installation: then each is shown with its installation.
bool OfSeveralInstallations(const std::vector<AccountBackups>& accounts, const AccountBackups& a);

// The installation of a's backups as the tray names it: its folder (from
// the recorded source), else "installation <key>", else "installation not
// known" (in the current language).
std::string InstallationText(const AccountBackups& a);

// "2026-12-15 21:04" in local time, with ":05" after it when seconds.
std::string BackupTimeText(std::chrono::system_clock::time_point t, const ToLocalFn& toLocal,
                           bool seconds);

using WriteFn = std::function<void(std::string_view)>;

// The backups as the command line shows them: per account a line
// "<flavor>/<account>  <source>" ("<flavor>/<account>/<installation key>
// <source>" for an account with backups of more than one installation), then
// one line per backup, newest first:
// "  <local date and time>  <size in KB, rounded up> KB  <name>".
// The first line's first part, "/" and a backup's name make its reference.
std::string FormatBackupList(const std::vector<AccountBackups>& accounts, const ToLocalFn& toLocal);

// Prints the list to out and gives 0; an error to err and gives 1.
int ListBackupsCommand(const BackupStore& store, const ToLocalFn& toLocal, const WriteFn& out,
                       const WriteFn& err);

// ref is a BackupRef's text. Restores it (BackupStore::Restore) and gives 0
// with a line to out, or prints the error to err and gives 1.
int RestoreBackupCommand(BackupStore& store, const std::string& ref,
                         const std::function<bool()>& gameRunning, const WriteFn& out,
                         const WriteFn& err);

}  // namespace bv
