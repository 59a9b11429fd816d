#include "app/backup_commands.h"

#include <cstdio>

#include "base/str_cat.h"

namespace bv {
namespace {

std::string localText(std::chrono::system_clock::time_point t, const ToLocalFn& toLocal) {
  const LocalTime l = toLocal(t);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", l.year, l.month, l.day, l.hour,
                l.minute, l.second);
  return buf;
}

}  // namespace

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
      text += StrCat({"  ", localText(b.ModTime, toLocal), "  ", kb, "  ", b.Name, "\n"});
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

int RestoreBackupCommand(BackupStore& store, const std::string& spec,
                         const std::function<bool()>& gameRunning, const WriteFn& out,
                         const WriteFn& err) {
  const size_t first = spec.find('/');
  const size_t second = first == std::string::npos ? first : spec.find('/', first + 1);
  if (second == std::string::npos || spec.find('/', second + 1) != std::string::npos) {
    err("Name the backup as <flavor>/<account>/<backup name>, as -list-backups shows it.\n");
    return 1;
  }
  const std::string flavor = spec.substr(0, first);
  const std::string account = spec.substr(first + 1, second - first - 1);
  const std::string name = spec.substr(second + 1);
  if (Error e = store.Restore(flavor, account, name, gameRunning)) {
    err(e.message() + "\n");
    return 1;
  }
  out("Restored " + name + " for account " + account + " (" + flavor + ").\n");
  return 0;
}

}  // namespace bv
