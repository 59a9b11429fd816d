// Whether the game runs on this computer: some files may only be replaced
// while it is closed, since it writes them as it exits.
//
// Windows: the process list (Toolhelp). Elsewhere: /proc, by the program
// name in each process's command line (whose first word, under Wine and
// Proton, is the Windows path of the game) and by its short name.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace bv {

// The file name of one of the game's programs, in any letter case: Wow.exe,
// WowT.exe, WowB.exe, WowClassic.exe, WowClassicT.exe, WowClassicB.exe,
// Wow-64.exe (no folder).
bool IsGameExecutableName(std::string_view name);

// The last part of a path written with '/' or '\' (a Windows path seen from
// Linux under Wine keeps its backslashes).
std::string_view ProgramBaseName(std::string_view path);

// The ids of the processes running one of the game's programs. Processes
// that end while the list is read are left out. An error when the system's
// process list cannot be read at all.
[[nodiscard]] Result<std::vector<uint32_t>> GameProcesses();

// Whether the game runs. An error means it cannot be told: a caller about to
// replace the game's files treats that as running.
[[nodiscard]] Result<bool> GameRunning();

}  // namespace bv
