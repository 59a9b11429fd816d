/*
 * Changes the configuration's list of game folders and words the results for the player. Adding
 * and removing both work in two phases: they compare folders on disk against a copy of the list,
 * then apply the decision inside ChangeWoWDirs, whose callback reports whether the list changed.
 * Folders match by spelling or by file identity, so different spellings of one folder count as the
 * same.
 */
#include "app/game_folders.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/path_text.h"
#include "discovery/picked_path.h"
#include "discovery/places_looked_at.h"
#include "platform/files.h"
#include "text/tr.h"

namespace bv {
namespace {

// A folder without an identity on either side is never the same, so two missing folders do not
// match each other.
bool sameFolder(const std::optional<FileIdentity>& a, const std::string& b) {
  if (!a) return false;
  std::optional<FileIdentity> other = IdentityOf(PathFromUtf8(b));
  return other && *other == *a;
}

// Makes a typed path comparable with stored entries: "/games/x/../wow/" normalises to
// "/games/wow/", and the parent step drops the final separator to give "/games/wow". A bare root
// has no relative part and keeps its separator. If the path cannot be made absolute, it comes back
// unchanged.
std::string absoluteText(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(PathFromUtf8(path), ec);
  if (ec) return path;
  abs = abs.lexically_normal();
  if (!abs.has_filename() && abs.has_relative_path()) abs = abs.parent_path();
  return PathToUtf8(abs);
}

Error notSaved(const Error& e) {
  return Error::New(
      Fmt(Tr("The settings cannot be saved: %s. Nothing was changed."), {e.message()}));
}

}  // namespace

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

Result<std::vector<AddedGameFolder>> AddGameFolder(Config& cfg, const std::string& picked) {
  Result<std::vector<std::string>> found = ResolvePickedFolder(picked);
  if (!found) return std::unexpected(found.error());
  // The comparisons look at the disk: made on a copy, outside the lock.
  const std::vector<std::string> present = cfg.WoWDirs();
  std::vector<AddedGameFolder> result;
  for (const std::string& dir : *found) {
    AddedGameFolder a{dir, JoinedNames(LookAtPlaces({dir}).front().flavors)};
    const std::optional<FileIdentity> id = IdentityOf(PathFromUtf8(dir));
    auto it = std::find_if(present.begin(), present.end(),
                           [&](const std::string& d) { return d == dir || sameFolder(id, d); });
    if (it != present.end()) {
      // Takes over the stored spelling, so the message names the folder as the list shows it.
      a.dir = *it;
      a.already = true;
    }
    result.push_back(std::move(a));
  }
  Error err = cfg.ChangeWoWDirs([&](std::vector<std::string>& dirs) {
    bool changed = false;
    for (const AddedGameFolder& a : result) {
      // Looks again in the live list, which may have changed since the copy was made; this also
      // keeps two results with one spelling from being added twice.
      if (a.already || std::find(dirs.begin(), dirs.end(), a.dir) != dirs.end()) continue;
      dirs.push_back(a.dir);
      changed = true;
    }
    return changed;
  });
  if (err) return std::unexpected(notSaved(err));
  return result;
}

Result<std::vector<std::string>> RemoveGameFolder(Config& cfg, const std::string& path) {
  // Holds the identity of the path itself and of each folder it resolves to. A path that does not
  // resolve is no error here, since an entry whose folder is gone can still be removed by its
  // spelling.
  std::vector<FileIdentity> ids;
  if (std::optional<FileIdentity> id = IdentityOf(PathFromUtf8(path))) ids.push_back(*id);
  if (Result<std::vector<std::string>> dirs = ResolvePickedFolder(path)) {
    for (const std::string& dir : *dirs) {
      if (std::optional<FileIdentity> id = IdentityOf(PathFromUtf8(dir))) ids.push_back(*id);
    }
  }
  const std::string abs = absoluteText(path);
  // Which entries match looks at the disk: decided on a copy, outside the
  // lock; the change then takes out exactly those spellings.
  std::vector<std::string> removed;
  for (const std::string& d : cfg.WoWDirs()) {
    // The text comparisons come first and are what finds an entry that no longer exists on disk.
    if (d == path || d == abs || std::any_of(ids.begin(), ids.end(), [&](const FileIdentity& id) {
          return sameFolder(id, d);
        })) {
      removed.push_back(d);
    }
  }
  if (removed.empty()) {
    return std::unexpected(Error::New(
        Fmt(Tr("%s is not among the game folders you added (-list-game-folders shows them)."),
            {path})));
  }
  Error err = cfg.ChangeWoWDirs([&](std::vector<std::string>& dirs) {
    // The number erased tells whether the list changed; an entry that has gone from it meanwhile
    // is simply not counted.
    return std::erase_if(dirs, [&](const std::string& d) {
             return std::find(removed.begin(), removed.end(), d) != removed.end();
           }) > 0;
  });
  if (err) return std::unexpected(notSaved(err));
  return removed;
}

std::string AddedText(const std::vector<AddedGameFolder>& added) {
  std::string text;
  for (const AddedGameFolder& a : added) {
    text += a.already ? Fmt(Tr("%s is already among the game folders (%s)."), {a.dir, a.flavors})
                      : Fmt(Tr("Added the game folder %s (%s)."), {a.dir, a.flavors});
    text += "\n";
  }
  return text;
}

std::string RemovedText(const std::vector<std::string>& removed) {
  std::string text;
  for (const std::string& d : removed) {
    text += Fmt(Tr("Removed the game folder %s. Nothing on disk was deleted."), {d}) + "\n";
  }
  return text;
}

}  // namespace bv
