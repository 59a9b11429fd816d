#include "app/backup_menu.h"

#include <string>

#include "app/backup_commands.h"
#include "text/tr.h"

namespace bv {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// Kilobytes rounded up below a megabyte, else megabytes with one decimal.
std::string sizeText(uint64_t bytes) {
  if (bytes < kMiB) {
    // TRANSLATORS: a backup's size in kilobytes (1024 bytes), such as "12 KB".
    return Fmt(Tr("%s KB"), {std::to_string((bytes + 1023) / 1024)});
  }
  const uint64_t tenths = (bytes * 10 + kMiB / 2) / kMiB;
  // TRANSLATORS: a backup's size in megabytes with one decimal, such as
  // "1.5 MB": the whole megabytes, your language's decimal mark, the tenths.
  return Fmt(Tr("%1$s.%2$s MB"), {std::to_string(tenths / 10), std::to_string(tenths % 10)});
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
