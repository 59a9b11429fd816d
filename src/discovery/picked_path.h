// A folder the player points at (the command line, a folder picker), taken
// to the game's installation folder: the one that holds the flavor folders.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace bv {

// The installation folders that picked stands for, made absolute (from the
// current folder) and cleaned lexically, spelled as given (links are kept):
// - a folder holding a flavor folder: itself;
// - a flavor folder, or any folder inside one (_retail_/Interface/AddOns):
//   the folder that holds that flavor folder;
// - a file (the game's program file): as its folder;
// - a Wine prefix (a folder holding drive_c or system.reg): each of its
//   candidate folders (PrefixWoWDirs) that holds a flavor folder, once each.
// Anything else, or a prefix with no game in it, is an error whose message
// (for the player, translated) says what to pick. Flavor folders that are
// links count as FindInstalls counts them: not at all.
Result<std::vector<std::string>> ResolvePickedFolder(const std::string& picked);

// Whether dir holds at least one flavor folder (not a link).
bool HoldsFlavorFolder(const std::string& dir);

}  // namespace bv
