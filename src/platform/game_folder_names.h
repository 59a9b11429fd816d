// The game's own folders (Interface, AddOns, WTF, Account, SavedVariables,
// Screenshots) by the name the game looks them up with. The game on Linux
// runs through Wine, which finds "Interface\AddOns" whatever the case of the
// names on disk; players who unpack add-ons by hand make "Interface/Addons"
// or "addons", and the game uses those. So do we, and we write into them.
#pragma once

#include <string>
#include <string_view>

namespace bv {

// dir joined with name, spelled as the folder exists on disk. Linux: when dir
// has no entry named exactly name but has one whose name differs only in ASCII
// case (the first in byte order), that one; otherwise name, so that a folder
// made later gets the game's own spelling. Windows, whose file system ignores
// case already: dir joined with name. Never fails; what cannot be read gives
// name.
std::string JoinGameFolder(std::string_view dir, std::string_view name);

}  // namespace bv
