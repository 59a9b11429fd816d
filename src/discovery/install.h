// The game's installations as the program sees them: one flavor folder of one
// installation folder, and one account's SavedVariables file of the add-on.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/path_text.h"  // JoinPath, for the callers of the paths here

namespace bv {

// A flavor folder: a name of at least three characters that begins and ends
// with '_' and holds only lowercase ASCII letters, digits and '_'.
bool IsFlavorName(std::string_view name);

struct Install {
  std::string Root;    // the installation folder, exactly as given
  std::string Flavor;  // the flavor folder's name

  // Root joined with Flavor; the folders below it are spelled as they exist
  // on disk, whatever their case on Linux (platform/game_folder_names.h).
  std::string Dir() const;
  std::string AddOns() const;         // Dir/Interface/AddOns
  std::string Accounts() const;       // Dir/WTF/Account
  std::string ScreenshotDir() const;  // Dir/Screenshots
  // AddOns/Brisvane exists and is a folder (links followed).
  bool HasAddon() const;

  bool operator==(const Install&) const = default;
};

struct SVFile {
  bv::Install Install;
  std::string Account;    // the account folder's name
  std::string Path;       // Accounts/Account/SavedVariables/Brisvane.lua
  int64_t ModTimeNs = 0;  // modification time, ns since the Unix epoch, full precision
  int64_t Size = 0;

  // FileSignature: changes when either changes.
  std::string Sig() const;
};

}  // namespace bv
