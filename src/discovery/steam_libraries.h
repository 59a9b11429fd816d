// The library folders that Steam lists in "steamapps/libraryfolders.vdf", a
// text file of quoted keys with either a quoted value or a braced block.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bv {

// The folders in the order listed: each block's "path" under
// "libraryfolders", or, in the older layout, each numbered key's value.
// Keys compare without regard to ASCII case. Text that does not parse gives
// nothing.
std::vector<std::string> SteamLibraryFolders(std::string_view vdf);

}  // namespace bv
