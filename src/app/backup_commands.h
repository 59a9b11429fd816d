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
// "<flavor>/<account>/<backup name>".
struct BackupRef {
  std::string Flavor, Account, Name;
  std::string Text() const { return Flavor + "/" + Account + "/" + Name; }
};
// Nothing unless ref has exactly three parts.
std::optional<BackupRef> ParseBackupRef(std::string_view ref);

// "2026-12-15 21:04" in local time, with ":05" after it when seconds.
std::string BackupTimeText(std::chrono::system_clock::time_point t, const ToLocalFn& toLocal,
                           bool seconds);

using WriteFn = std::function<void(std::string_view)>;

// The backups as the command line shows them: per account a line
// "<flavor>/<account>  <source>", then one line per backup, newest first:
// "  <local date and time>  <size in KB, rounded up> KB  <name>".
std::string FormatBackupList(const std::vector<AccountBackups>& accounts, const ToLocalFn& toLocal);

// Prints the list to out and gives 0; an error to err and gives 1.
int ListBackupsCommand(const BackupStore& store, const ToLocalFn& toLocal, const WriteFn& out,
                       const WriteFn& err);

// ref is "<flavor>/<account>/<backup name>". Restores it (BackupStore::Restore)
// and gives 0 with a line to out, or prints the error to err and gives 1.
int RestoreBackupCommand(BackupStore& store, const std::string& ref,
                         const std::function<bool()>& gameRunning, const WriteFn& out,
                         const WriteFn& err);

}  // namespace bv
