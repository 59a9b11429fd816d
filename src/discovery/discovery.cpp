/*
 * Turns hints about where the game may be into installations, and an installation into the
 * add-on's data files. DefaultWoWDirs gathers candidate folders, FindInstalls takes a list of such
 * roots and keeps the flavor folders in them, and FindSavedVars goes through the accounts of one
 * installation. Candidates may be wrong or repeated, because FindInstalls passes over roots that
 * cannot be listed or were already taken.
 */
#include "discovery/discovery.h"

#include <algorithm>
#include <optional>

#include "base/path_text.h"
#include "discovery/product_db.h"
#include "discovery/wine_prefixes.h"
#include "platform/env.h"
#include "platform/file_query.h"
#include "platform/files.h"
#include "platform/game_folder_names.h"
#include "platform/registry.h"
#include "platform/wine_host.h"

namespace bv {

std::string InstallDirFromRegistry(const std::string& install_path) {
  std::filesystem::path p = PathFromUtf8(install_path).lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last element: drop it.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  // For "/g/WoW/_retail_/" the step above leaves "/g/WoW/_retail_", whose last part is a flavor
  // name, so the result is "/g/WoW". With the trailing slash still there the last part would be
  // empty and the flavor folder would stay in the path.
  if (IsFlavorName(PathToUtf8(p.filename())) && p.has_parent_path()) p = p.parent_path();
  return PathToUtf8(p);
}

std::vector<std::string> DefaultWoWDirs() {
  std::vector<std::string> dirs;
  for (const std::string& value : GameInstallPaths()) {
    if (!value.empty()) dirs.push_back(InstallDirFromRegistry(value));
  }
  for (std::string& dir : ProductDbWoWDirs()) dirs.push_back(std::move(dir));
  for (const char* var : {"ProgramFiles(x86)", "ProgramFiles"}) {
    std::optional<std::string> value = GetEnv(var);
    if (value && !value->empty()) dirs.push_back(JoinPath(*value, "World of Warcraft"));
  }
  if (HostsWinePrefixes()) {
    for (const std::string& prefix : FindWinePrefixes(GetEnv("HOME"), GetEnv("WINEPREFIX"))) {
      for (std::string& dir : PrefixWoWDirs(prefix)) dirs.push_back(std::move(dir));
      for (std::string& dir : PrefixProductDbWoWDirs(prefix)) dirs.push_back(std::move(dir));
    }
  }
  return dirs;
}

std::vector<Install> FindInstalls(const std::vector<std::string>& roots, FolderListings& listings) {
  std::vector<Install> installs;
  std::vector<FileIdentity> taken;
  for (const std::string& root : roots) {
    std::optional<FolderListings::Listing> listing = listings.List(root);
    if (!listing) continue;
    // Compares the folder's identity, not its path text, so two spellings of one folder give its
    // installations once, with the first spelling as their Root.
    if (std::find(taken.begin(), taken.end(), listing->id) != taken.end()) continue;
    taken.push_back(listing->id);
    for (const DirEntry& e : *listing->entries) {
      if (e.is_dir && !e.is_link && IsFlavorName(e.name)) installs.push_back({root, e.name});
    }
  }
  return installs;
}

std::vector<SVFile> FindSavedVars(const Install& install, FolderListings& listings) {
  std::vector<SVFile> files;
  std::string accounts = install.Accounts();
  std::optional<FolderListings::Listing> listing = listings.List(accounts);
  if (!listing) return files;
  for (const DirEntry& e : *listing->entries) {
    // A SavedVariables folder lying directly beside the account folders would otherwise be taken
    // for an account of that name.
    if (!e.is_dir || e.name == "SavedVariables") continue;
    std::string path =
        JoinPath(JoinGameFolder(JoinPath(accounts, e.name), "SavedVariables"), "Brisvane.lua");
    std::optional<FileInfo> info = StatFollowUtf8(path);
    if (!info || info->is_dir) continue;
    files.push_back({install, e.name, path, info->mod_ns, info->size});
  }
  // Newest first; ties keep the listing's order of account names. (std::sort
  // with a total order: std::stable_sort of libstdc++ 12 trips clang 19's
  // deprecation warning.)
  std::sort(files.begin(), files.end(), [](const SVFile& a, const SVFile& b) {
    if (a.ModTimeNs != b.ModTimeNs) return a.ModTimeNs > b.ModTimeNs;
    // Names within one folder differ, so no two files compare equal and the order is fully
    // determined.
    return a.Account < b.Account;
  });
  return files;
}

}  // namespace bv
