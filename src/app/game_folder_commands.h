// The command line's game-folder commands: -add-game-folder PATH,
// -remove-game-folder PATH and -list-game-folders. They run instead of the
// tray, print to the given streams (in the player's language) and give the
// exit code. The folders a player adds are the configuration's WoWDirs, which
// the program searches before the places it knows by itself.
//
// A running copy of the program keeps its settings in memory and writes them
// all back whenever it saves, so a change to the file made beside it would be
// lost at its next save. Adding and removing therefore refuse while it runs,
// and hold the single-instance claim themselves until they end, so that no
// copy starts meanwhile. Listing only reads and runs at any time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "companion/config.h"

namespace bv {

using TextOut = std::function<void(std::string_view)>;

// Whether opts asks for one of these commands.
bool IsGameFolderCommand(const Options& opts);

// Runs the command opts asks for with the program's folder, the
// single-instance claim and the system's places, printing to standard output
// and standard error.
int RunGameFolderCommand(const Options& opts);

// Adds the installation folders picked stands for (ResolvePickedFolder) to
// cfg.WoWDirs, each unless one already there is the same folder by file
// identity, and saves when something was added. 0 with what was found; 1
// with the reason, and nothing saved.
int AddGameFolderCommand(Config& cfg, const std::string& picked, const TextOut& out,
                         const TextOut& err);

// Removes from cfg.WoWDirs each entry spelled as path, or that is the same
// folder as path or as what path resolves to (so the folder picked to add
// it removes it too), and saves. Nothing on disk is touched. 1 when no entry
// matches or the save fails.
int RemoveGameFolderCommand(Config& cfg, const std::string& path, const TextOut& out,
                            const TextOut& err);

// Every place looked at, in the order the program looks: the added folders,
// then the system's places (DefaultWoWDirs), each with what is there (found
// and its flavor folders, not there, not a folder, no flavor folder,
// unreadable, the same folder as one above); a closing line says what to do
// when no game was found.
std::string FormatGameFolders(const std::vector<std::string>& added,
                              const std::vector<std::string>& system);

}  // namespace bv
