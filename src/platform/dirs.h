// The program's per-user folders.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace bv {

// The program's folder: %AppData%\Brisvane on Windows, $XDG_CONFIG_HOME/Brisvane
// (default ~/.config/Brisvane) elsewhere. An error when the base folder is not
// known. Does not create anything.
[[nodiscard]] Result<std::filesystem::path> ConfigDir();

// The program's data folder (the backups): the same folder as ConfigDir() on
// Windows; $XDG_DATA_HOME/Brisvane (default ~/.local/share/Brisvane)
// elsewhere. An error when the base folder is not known. Creates nothing.
[[nodiscard]] Result<std::filesystem::path> DataDir();

}  // namespace bv
