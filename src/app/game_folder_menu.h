// The "Game folders" submenu: every installation in use, one disabled line
// each ("_retail_ · D:\Games\World of Warcraft · 2 accounts", the folder as
// the system writes it), then each folder the player added opening a
// "Remove" entry, then "Add a game folder…". With no installation in use, a
// disabled "WoW not found" line stands in for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/install.h"
#include "platform/tray_menu.h"

namespace bv {

struct InstallInUse {
  bv::Install Install;
  int Accounts = 0;  // accounts with the add-on's SavedVariables file

  bool operator==(const InstallInUse&) const = default;
};

// The children's keys: "Add a game folder…", and "Remove" of an added folder
// (the prefix and the folder as stored).
inline constexpr std::string_view kAddGameFolderKey = "add";
inline constexpr std::string_view kRemoveGameFolderKey = "remove:";

std::vector<TrayItem> GameFolderMenuItems(const std::vector<InstallInUse>& installs,
                                          const std::vector<std::string>& added);

// The added folder whose "Remove" a click's key names; nothing for another key.
std::optional<std::string> RemovedFolderOfKey(std::string_view key);

// "Add a game folder…", for the submenu and the top of the menu.
std::string AddGameFolderTitle();

}  // namespace bv
