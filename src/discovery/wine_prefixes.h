// Where the game may be installed inside the user's Wine prefixes (plain Wine,
// Proton, Lutris). Only known places are looked at, never searched
// recursively; what cannot be read contributes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bv {

// At most this many prefixes are taken, and at most kMaxWinePrefixEntries
// entries of any one folder are looked at, so that a huge games folder cannot
// slow a discovery pass.
inline constexpr size_t kMaxWinePrefixes = 64;
inline constexpr size_t kMaxWinePrefixEntries = 256;

// The user's Wine prefixes, in this order: wineprefix (the WINEPREFIX
// variable), home/.wine, each folder directly under home/Games holding
// "drive_c", the "prefix" of each Lutris game configuration
// home/.local/share/lutris/games/*.yml (a leading "~" meaning home), and each
// "pfx" folder under steamapps/compatdata/*/ of Steam's own folder and of the
// libraries its libraryfolders.vdf lists (Steam's folder is home/.steam/steam
// when that file exists there, else home/.local/share/Steam). Folder listings
// go by name. Only existing folders are given, each once by file identity,
// under the first spelling found. An unset, empty or relative home or
// wineprefix is left out.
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
