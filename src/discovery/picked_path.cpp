/*
 * Takes a picked path to installation folders by testing three readings in turn: the folder
 * itself, a Wine prefix, then the folders above it. ResolvePickedFolder cleans the path first and
 * stops at the first reading that fits. HoldsFlavorFolder is the test that accepts a folder in all
 * three.
 */
#include "discovery/picked_path.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/path_text.h"
#include "discovery/install.h"
#include "discovery/wine_prefixes.h"
#include "platform/file_query.h"
#include "platform/files.h"
#include "text/tr.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Deeper than any folder inside a flavor folder that a player would pick.
constexpr int kMaxLevelsUp = 64;

Error noGame(const std::string& where) {
  return Error::New(Fmt(
      Tr("no game found in %s: choose the folder that holds _retail_ or _classic_era_"), {where}));
}

// Either sign is enough, but drive_c has to be a folder and system.reg must not be one.
bool isWinePrefix(const std::string& dir) {
  if (IsDirUtf8(JoinPath(dir, "drive_c"))) return true;
  std::optional<FileInfo> reg = StatFollowUtf8(JoinPath(dir, "system.reg"));
  return reg && !reg->is_dir;
}

std::vector<std::string> gamesInPrefix(const std::string& prefix) {
  std::vector<std::string> found;
  std::vector<FileIdentity> ids;
  for (const std::string& dir : PrefixWoWDirs(prefix)) {
    if (!HoldsFlavorFolder(dir)) continue;
    std::optional<FileIdentity> id = IdentityOf(PathFromUtf8(dir));
    // Without an identity a folder cannot be told from its duplicates, so it is left out.
    if (!id) continue;
    bool seen = false;
    for (const FileIdentity& other : ids) seen = seen || other == *id;
    if (seen) continue;
    ids.push_back(*id);
    found.push_back(dir);
  }
  return found;
}

}  // namespace

bool HoldsFlavorFolder(const std::string& dir) {
  Result<std::vector<DirEntry>> entries = ListDir(PathFromUtf8(dir));
  if (!entries) return false;
  for (const DirEntry& e : *entries) {
    if (e.is_dir && !e.is_link && IsFlavorName(e.name)) return true;
  }
  return false;
}

Result<std::vector<std::string>> ResolvePickedFolder(const std::string& picked) {
  if (picked.empty()) return Fail(noGame("\"\""));
  std::error_code ec;
  fs::path path = fs::absolute(PathFromUtf8(picked), ec);
  if (ec) return Fail(noGame(picked));
  path = path.lexically_normal();
  // A trailing slash leaves an empty last name, which parent_path() drops. A bare root has no
  // relative path and stays whole.
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // "a/b/"
  const std::string shown = PathToUtf8(path);

  std::optional<FileInfo> info = StatFollow(path);
  if (!info) {
    return Fail(Error::New(Fmt(Tr("there is no folder %s"), {shown})));
  }
  // shown was taken before this step, so messages still name the picked file.
  if (!info->is_dir) path = path.parent_path();  // the game's program file, say
  std::string dir = PathToUtf8(path);

  if (HoldsFlavorFolder(dir)) return std::vector<std::string>{dir};
  if (isWinePrefix(dir)) {
    std::vector<std::string> games = gamesInPrefix(dir);
    // A prefix without a game ends the search; the folders above it are not tried.
    if (games.empty()) return Fail(noGame(shown));
    return games;
  }
  // Inside a flavor folder: up to the folder that holds it.
  fs::path at = path;
  // From /g/_retail_/Interface/AddOns, the third round finds _retail_ and gives /g. The root has
  // no relative path, which ends the walk.
  for (int level = 0; level < kMaxLevelsUp && at.has_relative_path(); ++level) {
    fs::path parent = at.parent_path();
    if (IsFlavorName(PathToUtf8(at.filename())) && HoldsFlavorFolder(PathToUtf8(parent))) {
      return std::vector<std::string>{PathToUtf8(parent)};
    }
    at = parent;
  }
  return Fail(noGame(shown));
}

}  // namespace bv
