// Where the game may be installed inside the user's Wine prefixes, those of
// plain Wine and of each game launcher that keeps its own (launchers.h).
// Only known places are looked at, never searched recursively; what cannot
// be read contributes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "discovery/prefix_search.h"

namespace bv {

// The user's Wine prefixes, in this order: wineprefix (the WINEPREFIX
// variable), then those of each launcher of LauncherSources() (launchers.h:
// plain Wine's ~/.wine and ~/Games/*, Lutris, Steam, Bottles, Heroic,
// Faugus, umu, PortProton, CrossOver, and their Flathub and snap forms),
// found from home. A folder is a prefix when it holds "drive_c" or
// "system.reg"; each is given once by file identity, under the first
// spelling found, at most kMaxWinePrefixes of them (prefix_search.h). An
// unset, empty or relative home or wineprefix is left out.
std::vector<std::string> FindWinePrefixes(const std::optional<std::string>& home,
                                          const std::optional<std::string>& wineprefix);

// A Windows path of a prefix ("C:\...") as a path on this system: cleaned
// lexically ("." and ".." never leaving the drive), its last element dropped
// when it names a flavor folder, and joined to where the prefix's link
// dosdevices/<letter>: points. Nothing for a path without a drive letter.
std::optional<std::string> PrefixPathFromWindows(const std::string& prefix,
                                                 const std::string& windows_path);

// One prefix's installation folder candidates, unchecked: the InstallPath
// values of its system.reg (wine_registry.h) mapped by PrefixPathFromWindows,
// then drive_c/Program Files (x86)/World of Warcraft and
// drive_c/Program Files/World of Warcraft.
std::vector<std::string> PrefixWoWDirs(const std::string& prefix);

}  // namespace bv
