// The program as the Windows installer put it in place, and starting that
// installer to replace it.
//
// Only the installed copy replaces itself: a portable copy and a Linux
// install belong to the player or to a package manager.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace bv {

// Whether the running executable is the one the installer put in place: the
// folder of its entry in the user's list of apps ("InstallLocation" under
// HKCU ...\Uninstall\BrisvaneCompanion), with the uninstaller beside it.
// False for a portable copy, on any failure to tell, and on other systems.
bool IsInstalledCopy();

// Whether this program's installer runs now: it holds the named mutex
// "Local\BrisvaneCompanionSetup" (packaging/windows/installer.nsi) from its
// start until right before it starts the program at its end. False on other
// systems and when it cannot be told.
bool InstallerRunning();

// Starts program with args and returns at once; the program outlives this
// process. An error when it could not be started (on other systems always:
// they install nothing).
[[nodiscard]] Error StartDetached(const std::filesystem::path& program,
                                  const std::vector<std::string>& args);

}  // namespace bv
