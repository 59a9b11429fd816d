// The tray's "Game folders": drawing the submenu, and its Add and Remove.
#include <thread>

#include "app/game_folder_menu.h"
#include "app/game_folders.h"
#include "app/tray.h"
#include "platform/process.h"
#include "text/tr.h"

namespace bv {
namespace {

// What the player does where no chooser can be shown: the command line, with
// this program's own path.
std::string commandLineWay(const std::string& firstSentence) {
  Result<std::string> exe = ExecutablePath();
  std::string program = exe ? *exe : std::string("BrisvaneCompanion");
  if (program.find(' ') != std::string::npos) program = "\"" + program + "\"";
  const std::string how =
      Tr("To add the game folder, quit Brisvane Zaduvovov from its menu and run:");
  // TRANSLATORS: stands for the folder the player types after
  // "-add-game-folder" (which stays as it is): a placeholder word in capitals.
  const std::string folder = Tr("FOLDER");
  // TRANSLATORS: ends the sentence "To add the game folder, quit ... and
  // run: <command>", after the command on a line of its own.
  const std::string which = Tr("with the folder that holds _retail_ or _classic_era_.");
  return firstSentence + "\n\n" + how + "\n\n" + program + " -add-game-folder " + folder + "\n\n" +
         which;
}

}  // namespace

void showGameFolders(Tray& t, const std::vector<Install>& installs, bool always) {
  {
    std::lock_guard lock(t.gameFoldersMu);
    if (!always && t.gameFoldersShown == installs) return;
  }
  // Read outside the drawing lock: the configuration's copy and the disk.
  const std::vector<std::string> added = t.cfg->WoWDirs();
  std::vector<InstallInUse> inUse;
  for (const Install& in : installs) inUse.push_back({in, t.accountsOf(in)});
  std::vector<TrayItem> items = GameFolderMenuItems(inUse, added);
  std::lock_guard lock(t.gameFoldersMu);
  t.gameFoldersShown = installs;
  t.menu->SetChildren(t.gameFolders, std::move(items));
  t.menu->SetVisible(t.addGameFolder, installs.empty());
  t.menu->SetVisible(t.gameFolders, !installs.empty() || !added.empty());
}

void startPickingGameFolder(Tray& t) {
  if (t.picking.exchange(true)) return;
  std::thread([&t] {
    pickGameFolder(t);
    t.picking = false;
  }).detach();
}

void pickGameFolder(Tray& t) {
  if (!t.pickFolder) {
    t.log->Log("game folder: no folder chooser");
    t.tell(commandLineWay(Tr("There is no folder chooser on this system.")));
    return;
  }
  FolderPickerOptions options;
  options.title = Tr("Choose the folder of the game");
  Result<std::optional<std::string>> picked = t.pickFolder(options);
  if (!picked) {
    t.log->Log("game folder chooser: " + picked.error().message());
    t.tell(commandLineWay(Is(picked.error(), errNoFolderPicker)
                              ? Tr("There is no folder chooser on this system.")
                              : Tr("The folder chooser did not work.")));
    return;
  }
  if (!*picked) return;  // cancelled
  Result<std::vector<AddedGameFolder>> added = AddGameFolder(*t.cfg, **picked);
  if (!added) {
    t.log->Log("game folder not added: " + **picked);
    t.tell(added.error().message());
    return;
  }
  for (const AddedGameFolder& a : *added) {
    t.log->Log((a.already ? "game folder already listed: " : "game folder added: ") + a.dir);
  }
  showGameFolders(t, t.agent.status().Installs, true);
  t.tell(AddedText(*added));
}

void removeGameFolder(Tray& t, const std::string& dir) {
  Result<std::vector<std::string>> removed = RemoveGameFolder(*t.cfg, dir);
  if (!removed) {
    t.log->Log("game folder not removed: " + dir);
    t.tell(removed.error().message());
  } else {
    for (const std::string& d : *removed) t.log->Log("game folder removed: " + d);
    showGameFolders(t, t.agent.status().Installs, true);
    t.tell(RemovedText(*removed));
  }
}

}  // namespace bv
