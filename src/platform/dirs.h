// The program's per-user folders, and the system's folder for data shared by
// all users.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

// The folder where programs keep data for every user of the computer, as
// UTF-8: %ProgramData% on Windows (the known folder when the variable is not
// set). Nothing elsewhere, where such data of Windows programs lives inside
// each Wine prefix instead.
std::optional<std::string> ProgramDataDir();

}  // namespace bv
