// The "Restore a backup" submenu: one entry per account, "<account>
// (<flavor>)" ("<account> (<flavor>, <installation>)" for each installation
// of an account with backups of more than one, see InstallationText),
// opening its backups newest first as "<date time> · <size>"; each backup's
// key is its BackupRef text, with the installation's key. A disabled "No
// backups yet" when there are none.
#pragma once

#include <vector>

#include "backups/store.h"
#include "platform/tray_menu.h"

namespace bv {

std::vector<TrayItem> BackupMenuItems(const std::vector<AccountBackups>& accounts,
                                      const ToLocalFn& toLocal);

}  // namespace bv
