// The tray front end: the menu, its redraw from agent snapshots, the
// commands behind its items, and `ready`, which starts the program's tasks
// once the icon exists.
//
// `show` runs on many tasks (ready, the ticker, every task that changes the
// agent's status); each call writes every displayed property afresh from its
// own snapshot, so the last call to finish decides what is shown. Commands
// run one at a time on the command loop's task.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backups/store.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/logger.h"
#include "companion/config.h"
#include "companion/status.h"
#include "discovery/discovery.h"
#include "discovery/install.h"
#include "platform/folder_picker.h"
#include "platform/tray_menu.h"
#include "text/language.h"
#include "update/feed.h"

namespace bv {

// What the shell asks of the agent; start-up binds it to the Agent.
struct TrayAgent {
  std::function<Status()> status;
  std::function<void(std::function<void(Status)>)> setOnStatus;
  std::function<void(const Context&)> run;
  std::function<void()> syncNow;
  std::function<Error(std::function<void(const std::string& url)> open)> pair;
  std::function<void()> cancelPairing;
  std::function<void()> disconnect;
};

struct Tray {
  TrayAgent agent;
  Config* cfg = nullptr;
  std::shared_ptr<Logger> log;
  std::string logPath;
  TrayMenu* menu = nullptr;
  std::function<void()> quitTray;  // asks the tray facility to quit

  // The desktop and the login entry; tests replace them.
  std::function<bool(const std::string&)> shellOpen;
  std::function<bool()> autoStart;
  std::function<Error(bool)> setAutoStart;
  // A yes-or-no question (true: yes) and a message, waiting for the user;
  // for the command loop's task, never the tray loop's.
  std::function<bool(const std::string& question)> ask;
  std::function<void(const std::string& message)> tell;
  const Clock* clock = &RealClock();
  // The backups behind "Restore a backup" (none: the items stay hidden), and
  // whether the game may be running, which refuses a restore.
  BackupStore* backups = nullptr;
  std::function<bool()> gameRunning;
  ToLocalFn toLocal = ToLocalTime;
  // The system's folder chooser behind "Add a game folder…" (empty: there
  // is none), and how many accounts of an installation the "Game folders"
  // submenu counts.
  std::function<Result<std::optional<std::string>>(const FolderPickerOptions&)> pickFolder;
  std::function<int(const Install&)> accountsOf = [](const Install& in) {
    return static_cast<int>(FindSavedVars(in).size());
  };
  // Set while a chooser is open: a second click opens none.
  std::atomic<bool> picking{false};
  // Held while the "Game folders" submenu is drawn; the installations it was
  // last drawn for (none: draw it at the next show).
  std::mutex gameFoldersMu;
  std::optional<std::vector<Install>> gameFoldersShown;
  // The store's Changes() when "Restore a backup" was last filled in.
  std::atomic<uint64_t> backupsShown{UINT64_MAX};
  // The language for the configuration's choice ("" for Automatic) and the
  // installations found (useSystem: LanguageFor, which reads the game's and
  // the system's settings); by default the choice or English.
  std::function<Lang(const std::string& chosen, const std::vector<Install>& installs)> languageFor =
      [](const std::string& chosen, const std::vector<Install>&) {
        return LangOfCode(chosen).value_or(Lang::kEn);
      };
  // Held while the language is decided and the menu's texts are set; what
  // it was decided from last.
  std::mutex languageMu;
  std::vector<Install> languageInstalls;
  // The next item labelMenu retitles; -1 while it adds them (the first time).
  int relabelNext = -1;
  // Updates (app/updates.h): a look at the feed now, and the task's loop;
  // both empty when updates are off. The installed copy (Windows, the Linux
  // bundle) also installs them (installUpdate, empty elsewhere;
  // wakeInstaller after the automatic setting changed); the bundle then
  // restarts into the new version from afterQuit, which the program runs
  // once the tray has quit. Under updateMu: the release offered, the
  // version downloaded and ready to install, and one whose install failed.
  std::function<void()> checkUpdates;
  std::function<void(const Context&)> runUpdates;
  std::function<Error()> installUpdate;
  std::function<void()> wakeInstaller;
  std::function<void()> afterQuit;
  std::mutex updateMu;
  std::optional<Release> update;
  std::string updateReady;
  std::string updateFailed;

  // Menu items, set by buildMenu (and set again to the same ids by a change
  // of language, on another task than the commands: hence atomic).
  std::atomic<int> status{-1}, detail{-1}, addGameFolder{-1}, gameFolders{-1}, connect{-1},
      cancelPair{-1}, syncNow{-1}, open{-1}, reviewShots{-1}, autostart{-1}, fixSV{-1},
      updateData{-1}, syncShots{-1}, openLog{-1}, restore{-1}, openBackups{-1}, downloadUpdate{-1},
      checkUpdate{-1}, restartUpdate{-1}, autoInstall{-1}, language{-1}, disconnect{-1}, quit{-1};

  // Cancels the context of the run loop and the ticker; set in ready. Quit
  // may come from a signal's task, hence the lock.
  std::mutex cancelMu;
  Context::CancelFunc cancel;
  bool quitting = false;
};

// Fills in the platform's desktop and login-entry operations.
void useSystem(Tray& t);

// Icon tooltip and every menu item with its initial state in the language
// languageFor gives, then `show` as the agent's status callback and one
// first `show`.
void buildMenu(Tray& t);
// The items in the current language: the first call adds them, later ones
// set the same items' texts in place. Under languageMu.
void labelMenu(Tray& t);
// Decides the language afresh (always, or only when the installations
// changed since it was last decided) and, when it changed, sets every text
// of the menu in it; `always` also redraws the "Language" submenu.
void followLanguage(Tray& t, const std::vector<Install>& installs, bool always);
// Stores the "Language" submenu's choice (key "auto" or a language code) and
// shows the menu and the status in it at once.
void chooseLanguage(Tray& t, const std::string& key);
void show(Tray& t, const Status& s);
// Redraws from a fresh snapshot every thirty seconds until ctx ends; also
// looks at the game's language setting again.
void ticker(Tray& t, const Context& ctx);

// Builds the menu and starts the run loop, the ticker, on a first start the
// pairing, and the command loop, each as a task of its own.
void ready(Tray& t, bool firstRun);

// Waits for clicks and carries out their commands until Quit.
void commandLoop(Tray& t);
enum class Flag { kFixSavedVars, kUpdateData };
void toggle(Tray& t, int item, Flag which);
// Redraws the "Restore a backup" submenu from the backups on disk: always,
// or only when the store changed them since it was last drawn.
void showBackups(Tray& t, bool always);
// Asks, then restores the backup a click on the submenu named (key), and
// tells how it went; nothing when the backup is no longer listed.
void restoreBackup(Tray& t, const std::string& key);
void pair(Tray& t);
// Redraws the "Game folders" submenu, and shows "Add a game folder…" at the
// top when no installation is in use: always, or only when the
// installations differ from those it was last drawn for (what show does on
// every status change, so it reads nothing else then).
void showGameFolders(Tray& t, const std::vector<Install>& installs, bool always);
// Opens the folder chooser on a task of its own (one at a time) and adds the
// folder picked, telling the player what was added or why not.
void startPickingGameFolder(Tray& t);
void pickGameFolder(Tray& t);
// Takes an added folder off the list (a click on its "Remove") and tells.
void removeGameFolder(Tray& t, const std::string& dir);
// Opens an http or https address in the browser; false for anything else.
bool openURL(Tray& t, const std::string& address);
// Quits in order: cancels the tasks' context and a pairing in progress, ends
// the command loop and asks the tray facility to quit. Any task; only the
// first call acts.
void quit(Tray& t);

}  // namespace bv
