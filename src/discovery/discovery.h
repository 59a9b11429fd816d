// Finding the game: candidate installation folders, the flavor folders in
// them, and each account's SavedVariables file of the add-on. Everything here
// looks at the disk on each call (folder listings are kept while the folder's
// stamp holds: folder_listings.h), never fails and never logs: what cannot be
// read contributes nothing.
#pragma once

#include <string>
#include <vector>

#include "discovery/install.h"
#include "platform/folder_listings.h"

namespace bv {

// The installation folders the system suggests: the registry's InstallPath
// values, the existing folders the launcher's product database names
// (product_db.h), then "World of Warcraft" under the program-files folders,
// then, where the game runs through Wine, the candidates of each of the
// user's Wine prefixes (wine_prefixes.h), each followed by those of the
// prefix's product database. Not de-duplicated, and apart from the product
// databases' folders not checked for existence.
std::vector<std::string> DefaultWoWDirs();

// The registry path as an installation folder: cleaned lexically, and the
// parent taken when it names a flavor folder.
std::string InstallDirFromRegistry(const std::string& install_path);

// The flavor folders under the roots, by root order then name. A root that is
// the same folder as an earlier one (by file identity) is skipped; flavor
// folders that are links are never followed.
std::vector<Install> FindInstalls(const std::vector<std::string>& roots,
                                  FolderListings& listings = SharedFolderListings());

// Every account's SavedVariables file, newest first. The account folder is
// listed through `listings`; each account's file is looked at every time,
// since the game rewrites it in place.
std::vector<SVFile> FindSavedVars(const Install& install,
                                  FolderListings& listings = SharedFolderListings());

}  // namespace bv
