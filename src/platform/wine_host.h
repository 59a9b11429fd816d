// What the system tells about Windows programs run through Wine. On Linux the
// game runs inside a Wine prefix of the user (plain Wine, Proton, Lutris) and
// its registry is a text file there; on Windows it runs natively and the
// system registry says where it is (registry.h).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace bv {

// Whether the user's Wine prefixes are where the game is to be looked for:
// true on Linux, false on Windows.
bool HostsWinePrefixes();

// The string that a YAML document (a game launcher's configuration) holds
// under the given mapping keys, one per level: {"game", "prefix"} in a Lutris
// game configuration. As written (a leading "~" is not expanded). Nothing
// when the text is not YAML, a level is not a mapping, or there is no such
// non-empty string. Never throws. Always nothing where HostsWinePrefixes() is
// false: the launchers that write these files run only where Wine does.
std::optional<std::string> YamlString(std::string_view yaml,
                                      std::initializer_list<std::string_view> keys);

}  // namespace bv
