// The game's "InstallPath" values from a Wine prefix's machine registry,
// "system.reg": a text file of "[key] stamp" headers followed by
// "name"="value" lines, both written with Wine's escapes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bv {

// The non-empty string values "InstallPath" of the game's two keys, in this
// order: "Software\Wow6432Node\Blizzard Entertainment\World of Warcraft" and
// "Software\Blizzard Entertainment\World of Warcraft" (written here as the
// file escapes them). Key and value names compare without regard to ASCII
// case, as the registry does. Values are unescaped to UTF-8 Windows paths.
// Plain and expandable strings count; an expandable one that names a variable
// ('%') does not, as the prefix's variables cannot be expanded here. Text
// that is not a Wine registry file, or a value that is cut off or malformed,
// gives nothing for that value.
std::vector<std::string> InstallPathsFromWineRegistry(std::string_view system_reg);

}  // namespace bv
