/*
 * Renders the stored backups as text and turns a reference typed by the user back into the backup
 * to restore. Listing goes from the store through FormatBackupList to the output callback;
 * restoring goes through ParseBackupRef to the store, with failures sent to the error callback.
 * The two directions are coupled: the account line printed by the first must stay splittable at
 * "/" by the second. The time and installation texts also feed the tray menu, so changing them
 * changes both displays.
 */
#include "app/backup_commands.h"

#include <cstdio>

#include "backups/backup_name.h"
#include "base/split.h"
#include "base/str_cat.h"
#include "platform/game_process.h"
#include "text/tr.h"

namespace bv {

std::string BackupTimeText(std::chrono::system_clock::time_point t, const ToLocalFn& toLocal,
                           bool seconds) {
  const LocalTime l = toLocal(t);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", l.year, l.month, l.day, l.hour,
                l.minute, l.second);
  std::string text = buf;
  if (!seconds) text.resize(text.size() - 3);  // without ":05"
  return text;
}

bool GameMayBeRunning() {
  Result<bool> running = GameRunning();
  return !running || *running;
}

std::optional<BackupRef> ParseBackupRef(std::string_view ref) {
  const std::vector<std::string_view> parts = SplitAll(ref, "/");
  // Copies each part, since the views point into ref while the returned BackupRef owns its
  // strings.
  auto s = [&](size_t i) { return std::string(parts[i]); };
  if (parts.size() == 3) return BackupRef{s(0), s(1), "", s(2)};
  if (parts.size() == 4 && IsInstallKey(parts[2])) return BackupRef{s(0), s(1), s(2), s(3)};
  return std::nullopt;
}

bool OfSeveralInstallations(const std::vector<AccountBackups>& accounts, const AccountBackups& a) {
  int n = 0;
  // When a is itself an element of accounts it counts once, hence the comparison with 1 rather
  // than 0.
  for (const AccountBackups& b : accounts) n += b.Flavor == a.Flavor && b.Account == a.Account;
  return n > 1;
}

std::string InstallationText(const AccountBackups& a) {
  if (!a.Source.empty()) return InstallFolderOf(a.Source);
  // TRANSLATORS: in "Restore a backup", an account's game folder that was
  // not recorded: %s is its key, eight hexadecimal digits.
  if (!a.Key.empty()) return Fmt(Tr("installation %s"), {a.Key});
  return Tr("installation not known");
}

std::string FormatBackupList(const std::vector<AccountBackups>& accounts,
                             const ToLocalFn& toLocal) {
  if (accounts.empty()) return "No backups yet.\n";
  std::string text;
  for (const AccountBackups& a : accounts) {
    text += a.Flavor + "/" + a.Account;
    if (!a.Key.empty() && OfSeveralInstallations(accounts, a)) text += "/" + a.Key;
    if (!a.Source.empty()) text += "  " + a.Source;
    text += "\n";
    for (const BackupInfo& b : a.Backups) {
      // Adding 1023 rounds up: 1 byte and 1024 bytes both give "1 KB", 1025 bytes give "2 KB", and
      // an empty file "0 KB".
      std::string kb = std::to_string((b.Size + 1023) / 1024) + " KB";
      // Right-aligns to eight characters: "12 KB" gets three spaces. The test also keeps the
      // unsigned subtraction from wrapping for longer texts.
      if (kb.size() < 8) kb.insert(0, 8 - kb.size(), ' ');
      text +=
          StrCat({"  ", BackupTimeText(b.ModTime, toLocal, true), "  ", kb, "  ", b.Name, "\n"});
    }
  }
  return text;
}

int ListBackupsCommand(const BackupStore& store, const ToLocalFn& toLocal, const WriteFn& out,
                       const WriteFn& err) {
  Result<std::vector<AccountBackups>> all = store.List();
  if (!all) {
    err("The backups cannot be listed: " + all.error().message() + "\n");
    return 1;
  }
  // An empty store is no error: it prints "No backups yet." and still exits with 0.
  out(FormatBackupList(*all, toLocal));
  return 0;
}

int RestoreBackupCommand(BackupStore& store, const std::string& ref,
                         const std::function<bool()>& gameRunning, const WriteFn& out,
                         const WriteFn& err) {
  std::optional<BackupRef> b = ParseBackupRef(ref);
  if (!b) {
    err("Name the backup as <flavor>/<account>/<backup name>, or as "
        "<flavor>/<account>/<installation key>/<backup name> for an account in more than one "
        "installation, as -list-backups shows it.\n");
    return 1;
  }
  if (Error e = store.Restore(b->Flavor, b->Account, b->Key, b->Name, gameRunning)) {
    std::string text = e.message() + "\n";
    // A three-part reference leaves Key empty, so this error needs the hint about the longer form.
    if (Is(e, errSeveralInstallations)) {
      text +=
          "Name the backup as <flavor>/<account>/<installation key>/<backup name>, as "
          "-list-backups shows it.\n";
    }
    err(text);
    return 1;
  }
  out("Restored " + b->Name + " for account " + b->Account + " (" + b->Flavor +
      (b->Key.empty() ? "" : ", installation " + b->Key) + ").\n");
  return 0;
}

}  // namespace bv
