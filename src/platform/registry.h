// Reads of the system registry. Systems without one give nothing.
#pragma once

#include <string>
#include <vector>

namespace bv {

// The game's "InstallPath" values, UTF-8, exactly as stored (a REG_EXPAND_SZ
// value has its variables expanded), from HKEY_LOCAL_MACHINE
// "SOFTWARE\WOW6432Node\Blizzard Entertainment\World of Warcraft" and then
// "SOFTWARE\Blizzard Entertainment\World of Warcraft", in the 64-bit view.
// A key that does not open, or a value that is missing, empty or not a string,
// adds nothing. Never fails; an empty list elsewhere than on Windows.
std::vector<std::string> GameInstallPaths();

}  // namespace bv
