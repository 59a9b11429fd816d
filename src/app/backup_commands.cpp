#include "app/backup_commands.h"

#include <cstdio>

#include "base/str_cat.h"
#include "platform/game_process.h"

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
  const size_t first = ref.find('/');
  const size_t second = first == ref.npos ? first : ref.find('/', first + 1);
  if (second == ref.npos || ref.find('/', second + 1) != ref.npos) return std::nullopt;
  return BackupRef{std::string(ref.substr(0, first)),
                   std::string(ref.substr(first + 1, second - first - 1)),
                   std::string(ref.substr(second + 1))};
}

std::string FormatBackupList(const std::vector<AccountBackups>& accounts,
                             const ToLocalFn& toLocal) {
  if (accounts.empty()) return "No backups yet.\n";
  std::string text;
  for (const AccountBackups& a : accounts) {
    text += a.Flavor + "/" + a.Account;
    if (!a.Source.empty()) text += "  " + a.Source;
    text += "\n";
    for (const BackupInfo& b : a.Backups) {
      std::string kb = std::to_string((b.Size + 1023) / 1024) + " KB";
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
  out(FormatBackupList(*all, toLocal));
  return 0;
}

int RestoreBackupCommand(BackupStore& store, const std::string& ref,
                         const std::function<bool()>& gameRunning, const WriteFn& out,
                         const WriteFn& err) {
  std::optional<BackupRef> b = ParseBackupRef(ref);
  if (!b) {
    err("Name the backup as <flavor>/<account>/<backup name>, as -list-backups shows it.\n");
    return 1;
  }
  if (Error e = store.Restore(b->Flavor, b->Account, b->Name, gameRunning)) {
    err(e.message() + "\n");
    return 1;
  }
  out("Restored " + b->Name + " for account " + b->Account + " (" + b->Flavor + ").\n");
  return 0;
}

}  // namespace bv
