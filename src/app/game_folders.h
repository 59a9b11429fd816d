// Adding and removing the game folders a player names, from the command line
// or the tray's menu: the configuration's WoWDirs, changed and saved in one
// step under its lock. The running agent reads the list afresh on each pass.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "companion/config.h"

namespace bv {

struct AddedGameFolder {
  std::string dir;       // as stored, or as the entry already there spells it
  std::string flavors;   // its flavor folders, "_retail_, _classic_era_"
  bool already = false;  // an entry was already the same folder
};

// Adds the installation folders picked stands for (ResolvePickedFolder) to
// cfg's list, each unless an entry already there is spelled the same or is
// the same folder by file identity, and saves when something was added. The
// error's message is for the player: the refusal that says what to pick, or
// that the settings cannot be saved (then nothing changed).
Result<std::vector<AddedGameFolder>> AddGameFolder(Config& cfg, const std::string& picked);

// Removes from cfg's list each entry spelled as path, or that is the same
// folder as path or as what path resolves to (so the folder picked to add it
// removes it too), and saves. Nothing on disk is touched. The error's message
// is for the player: no entry matches, or the settings cannot be saved.
Result<std::vector<std::string>> RemoveGameFolder(Config& cfg, const std::string& path);

// One line per folder: "Added the game folder %s (%s)." or "%s is already
// among the game folders (%s)."; "Removed the game folder %s. ...".
std::string AddedText(const std::vector<AddedGameFolder>& added);
std::string RemovedText(const std::vector<std::string>& removed);

// Flavor folder names joined by ", ".
std::string JoinedNames(const std::vector<std::string>& names);

}  // namespace bv
