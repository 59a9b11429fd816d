// The program as its installer put it in place, and replacing it.
//
// Only an installed copy replaces itself: on Windows the one the installer
// put in place, on Linux the bundle its `install` put under the user's data
// folder. A portable copy and a package manager's install (.deb, .rpm)
// belong to the player or to the package manager.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace bv {

// Whether the running executable is the installed copy: on Windows the one
// in the folder of its entry in the user's list of apps ("InstallLocation"
// under HKCU ...\Uninstall\BrisvaneCompanion), with the uninstaller beside
// it; on Linux the installed bundle (InstalledBundle). False for any other
// copy and on any failure to tell.
bool IsInstalledCopy();

// Whether this program's installer runs now: it holds the named mutex
// "Local\BrisvaneCompanionSetup" (packaging/windows/installer.nsi) from its
// start until right before it starts the program at its end. False on other
// systems and when it cannot be told.
bool InstallerRunning();

// The installed bundle's places (Linux; packaging/linux/bundle/install):
// `link` ($XDG_DATA_HOME/BrisvaneCompanion, the path the menu entry and
// start at login name) is a symbolic link to the running version's folder,
// `current`, which lies in `versions`
// ($XDG_DATA_HOME/BrisvaneCompanion.versions).
struct BundlePlaces {
  std::filesystem::path link;
  std::filesystem::path versions;
  std::filesystem::path current;
};
// Nothing for any other copy, on any failure to tell, and on Windows.
std::optional<BundlePlaces> InstalledBundle();

// Starts program with args and returns at once; the program outlives this
// process. An error when it could not be started (on Linux always: the
// bundle replaces itself by ReplaceProcess).
[[nodiscard]] Error StartDetached(const std::filesystem::path& program,
                                  const std::vector<std::string>& args);

// Runs program with args and returns what it printed on standard output
// once it ended with exit code 0; an error when it could not be started,
// failed, or had not ended after limit (it is killed then). Linux only.
[[nodiscard]] Result<std::string> ProgramOutput(const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                std::chrono::seconds limit);

// Replaces this process by program with args (exec, with plain signals);
// returns only when that failed. Linux only.
[[nodiscard]] Error ReplaceProcess(const std::filesystem::path& program,
                                   const std::vector<std::string>& args);

}  // namespace bv
