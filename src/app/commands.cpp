// The menu's commands, carried out one at a time on the command loop's task.
#include "app/tray.h"

#include <thread>

#include "app/backup_commands.h"
#include "app/backup_menu.h"
#include "app/game_folder_menu.h"
#include "app/language.h"
#include "app/updates.h"
#include "app/url.h"
#include "backups/backup_name.h"
#include "base/path_text.h"
#include "platform/files.h"
#include "text/tr.h"

namespace bv {

// Carries out one click completely before waiting for the next, so a slow command here delays the
// ones after it. The loop ends when WaitClick gives nothing or the quit entry is chosen, and both
// ways go through quit.
void commandLoop(Tray& t) {
  for (;;) {
    std::optional<TrayClick> clicked = t.menu->WaitClick();
    if (!clicked || clicked->id == t.quit) {
      quit(t);
      return;
    }
    const int id = clicked->id;
    // updateCommand sees each click first; when it returns true the click is used up and the chain
    // below is skipped.
    if (updateCommand(t, id)) continue;
    if (id == t.connect) {
      // Pairing gets its own thread so that this loop stays free to take the cancelPair click that
      // ends it. The thread is detached and holds t by reference, so t must outlive it.
      std::thread([&t] { pair(t); }).detach();
    } else if (id == t.addGameFolder) {
      startPickingGameFolder(t);
    } else if (id == t.gameFolders) {
      // A click in a submenu arrives with the parent's id, and the key tells the child: "add"
      // opens the chooser, "remove:/games/wow" yields "/games/wow", and another key does nothing.
      if (clicked->key == kAddGameFolderKey) {
        startPickingGameFolder(t);
      } else if (std::optional<std::string> dir = RemovedFolderOfKey(clicked->key)) {
        removeGameFolder(t, *dir);
      }
    } else if (id == t.cancelPair) {
      t.agent.cancelPairing();
    } else if (id == t.syncNow) {
      t.agent.syncNow();
    } else if (id == t.open) {
      (void)openURL(t, t.cfg->Server + "/dashboard");
    } else if (id == t.autostart) {
      // Checked still gives the state before the click, so its opposite is the one wanted. The
      // mark moves only once setAutoStart has succeeded.
      bool on = !t.menu->Checked(id);
      if (Error err = t.setAutoStart(on)) {
        t.log->Log("autostart: " + err.message());
      } else {
        t.menu->SetChecked(id, on);
      }
    } else if (id == t.fixSV) {
      toggle(t, id, Flag::kFixSavedVars);
    } else if (id == t.updateData) {
      toggle(t, id, Flag::kUpdateData);
    } else if (id == t.syncShots) {
      bool on = !t.menu->Checked(id);
      t.cfg->SetScreenshots(on);
      if (Error err = t.cfg->Save()) t.log->Log("save config: " + err.message());
      t.menu->SetChecked(id, on);
    } else if (id == t.reviewShots) {
      (void)openURL(t, t.cfg->Server + "/gallery");
    } else if (id == t.openLog) {
      (void)t.shellOpen(t.logPath);
    } else if (id == t.restore) {
      restoreBackup(t, clicked->key);
    } else if (id == t.openBackups) {
      // Makes the folder first so that there is something to open; a failure is logged and the
      // opening is tried regardless.
      if (Error err = MakeDirs(t.backups->Root())) t.log->Log("backups: " + err.message());
      (void)t.shellOpen(PathToUtf8(t.backups->Root()));
    } else if (id == t.language) {
      chooseLanguage(t, clicked->key);
    } else if (id == t.disconnect) {
      t.agent.disconnect();
    }
  }
}

void toggle(Tray& t, int item, Flag which) {
  bool on = !t.menu->Checked(item);
  // SetFlags takes both values, so the one not clicked is read and written back as it was: with
  // fixSV on and updateData off, a click on updateData ends in SetFlags(true, true).
  auto [fixSV, updateData] = t.cfg->Flags();
  if (which == Flag::kFixSavedVars) {
    fixSV = on;
  } else {
    updateData = on;
  }
  t.cfg->SetFlags(fixSV, updateData);
  if (Error err = t.cfg->Save()) t.log->Log("save config: " + err.message());
  t.menu->SetChecked(item, on);  // also after a failed save: it holds for this run
}

void showBackups(Tray& t, bool always) {
  if (!t.backups) return;
  // The count is read before the list. A backup made between the two then leaves the stored count
  // behind, and the next call draws again; read afterwards, the count could cover a backup the
  // menu lacks.
  const uint64_t changes = t.backups->Changes();
  // The exchange stands first in the condition so that the count is stored even when always is
  // true.
  if (t.backupsShown.exchange(changes) == changes && !always) return;
  Result<std::vector<AccountBackups>> all = t.backups->List();
  if (!all) return;  // an unreadable folder keeps the list last shown
  t.menu->SetChildren(t.restore, BackupMenuItems(*all, t.toLocal));
}

void restoreBackup(Tray& t, const std::string& key) {
  std::optional<TrayItem> chosen = t.menu->Child(t.restore, key);
  std::optional<BackupRef> b = ParseBackupRef(key);
  std::optional<BackupName> name = b ? ParseBackupName(b->Name) : std::nullopt;
  // name is set only if b was parsed, so this test also covers the uses of b below. The key must
  // still belong to an entry in the submenu.
  if (!t.backups || !chosen || !name) return;
  // The account as its entry names it (with the installation when needed).
  std::string what = b->Account + " (" + b->Flavor + ")";
  const std::vector<TrayItem> items = t.menu->Items();
  // The id of the restore entry doubles as its index in Items.
  for (const TrayItem& account : items.at(static_cast<size_t>(t.restore)).children) {
    for (const TrayItem& backup : account.children) {
      if (backup.key == key) what = account.title;
    }
  }
  const std::string when =
      BackupTimeText(std::chrono::system_clock::time_point(std::chrono::seconds(name->ModSeconds)),
                     t.toLocal, false);
  // TRANSLATORS: %1$s is an account as its menu entry names it,
  // "NAME (_retail_)"; %2$s the backup's local date and time, "2026-12-15 21:04".
  if (!t.ask(Fmt(Tr("Restore the backup of %1$s from %2$s?\n\nThe account's current data is kept "
                    "as a new backup, so this can be undone."),
                 {what, when}))) {
    return;
  }
  if (Error err = t.backups->Restore(b->Flavor, b->Account, b->Key, b->Name, t.gameRunning)) {
    t.log->Log("restore " + b->Text() + ": " + err.message());
    t.tell(Fmt(Tr("The backup was not restored. %s"), {err.message()}));
  } else {
    t.log->Log("restored " + b->Text());
    t.tell(Fmt(Tr("The backup of %s is back in place. The game loads it the next time you log in."),
               {what}));
  }
  // Runs after a failure too; with always false it draws only if the count of changes has moved.
  showBackups(t, false);
}

void pair(Tray& t) {
  Error err = t.agent.pair([&t](const std::string& url) {
    if (!openURL(t, url)) t.log->Log("open the pairing page: " + url);
  });
  if (err) t.log->Log("pairing: " + err.message());
}

// Hands the shell only an address WebAddress accepts, in the form it returns. False means either a
// refused address or a shell that did not open it.
bool openURL(Tray& t, const std::string& address) {
  std::optional<std::string> url = WebAddress(address);
  if (!url) return false;
  return t.shellOpen(*url);
}

}  // namespace bv
