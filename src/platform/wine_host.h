// What the system tells about Windows programs run through Wine. On Linux the
// game runs inside a Wine prefix of the user (plain Wine, Proton, Lutris) and
// its registry is a text file there; on Windows it runs natively and the
// system registry says where it is (registry.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bv {

// Whether the user's Wine prefixes are where the game is to be looked for:
// true on Linux, false on Windows.
bool HostsWinePrefixes();

// The "prefix" string under "game" in a Lutris game configuration (YAML), as
// written (a leading "~" is not expanded). Nothing when the text is not YAML,
// is not a mapping, or has no such non-empty string. Never throws. Always
// nothing where HostsWinePrefixes() is false.
std::optional<std::string> LutrisGamePrefix(std::string_view yaml);

}  // namespace bv
