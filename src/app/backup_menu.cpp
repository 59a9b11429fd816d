#include "app/backup_menu.h"

#include <cstdio>

#include "app/backup_commands.h"
#include "text/tr.h"

namespace bv {
namespace {

std::string sizeText(uint64_t bytes) {
  char buf[32];
  if (bytes < 1024 * 1024) {
    std::snprintf(buf, sizeof buf, "%llu KB",
                  static_cast<unsigned long long>((bytes + 1023) / 1024));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  }
  return buf;
}

TrayItem entry(std::string title, std::string key = {}, bool enabled = true) {
  TrayItem it;
  it.title = std::move(title);
  it.key = std::move(key);
  it.enabled = enabled;
  return it;
}

}  // namespace

std::vector<TrayItem> BackupMenuItems(const std::vector<AccountBackups>& accounts,
                                      const ToLocalFn& toLocal) {
  std::vector<TrayItem> items;
  for (const AccountBackups& a : accounts) {
    std::string where = a.Flavor;
    if (OfSeveralInstallations(accounts, a)) where += ", " + InstallationText(a);
    TrayItem account = entry(a.Account + " (" + where + ")");
    for (const BackupInfo& b : a.Backups) {
      std::string title =
          BackupTimeText(b.ModTime, toLocal, false) + " \xC2\xB7 " + sizeText(b.Size);
      if (b.Replaced) title += " \xC2\xB7 " + Tr("replaced by a restore");
      account.children.push_back(
          entry(std::move(title), BackupRef{a.Flavor, a.Account, a.Key, b.Name}.Text()));
    }
    items.push_back(std::move(account));
  }
  if (items.empty()) items.push_back(entry(Tr("No backups yet"), {}, false));
  return items;
}

}  // namespace bv
