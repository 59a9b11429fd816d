#include "discovery/wine_prefixes.h"

#include <initializer_list>
#include <string_view>
#include <system_error>

#include "base/ascii.h"
#include "base/path_text.h"
#include "discovery/file_memo.h"
#include "discovery/install.h"
#include "discovery/steam_libraries.h"
#include "discovery/wine_registry.h"
#include "platform/file_query.h"
#include "platform/files.h"
#include "platform/folder_listings.h"
#include "platform/folder_stamp.h"
#include "platform/wine_host.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Larger files are not what they claim to be; reading them would only cost.
constexpr int64_t kMaxConfigBytes = 1 << 20;
constexpr int64_t kMaxRegistryBytes = 64 << 20;

// What each configuration and registry file said, read again only when it
// changes (file_memo.h).
FileMemo<std::optional<std::string>> lutrisPrefixes;
FileMemo<std::vector<std::string>> steamLibraries;
FileMemo<std::vector<std::string>> registryInstallPaths;

// base joined with each element in turn.
std::string join(std::string base, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) base = JoinPath(base, name);
  return base;
}

bool usable(const std::optional<std::string>& dir) {
  return dir && !dir->empty() && PathFromUtf8(*dir).is_absolute();
}

// The entries of a folder that may be folders (links included), by name, at
// most kMaxWinePrefixEntries of them.
std::vector<std::string> subfolderNames(const std::string& dir) {
  std::vector<std::string> names;
  auto listing = SharedFolderListings().List(dir);
  if (!listing) return names;
  for (const DirEntry& e : *listing->entries) {
    if (names.size() >= kMaxWinePrefixEntries) break;
    if (e.is_dir || e.is_link) names.push_back(e.name);
  }
  return names;
}

// Collects existing folders once each by file identity, up to a limit.
class FolderSet {
 public:
  explicit FolderSet(size_t limit) : limit_(limit) {}

  bool Full() const { return folders_.size() >= limit_; }
  const std::vector<std::string>& Folders() const { return folders_; }

  void Add(const std::string& dir) {
    if (Full()) return;
    std::optional<FolderStamp> stamp = StampFolderUtf8(dir);  // a folder, and which
    if (!stamp) return;
    for (const FileIdentity& seen : ids_) {
      if (seen == stamp->id) return;
    }
    ids_.push_back(stamp->id);
    folders_.push_back(dir);
  }

 private:
  size_t limit_;
  std::vector<FileIdentity> ids_;
  std::vector<std::string> folders_;
};

void addGamesFolders(const std::string& home, FolderSet& prefixes) {
  std::string games = JoinPath(home, "Games");
  for (const std::string& name : subfolderNames(games)) {
    if (prefixes.Full()) return;
    std::string dir = JoinPath(games, name);
    if (IsDirUtf8(JoinPath(dir, "drive_c"))) prefixes.Add(dir);
  }
}

void addLutrisPrefixes(const std::string& home, FolderSet& prefixes) {
  std::string configs = join(home, {".local", "share", "lutris", "games"});
  auto entries = ListDir(PathFromUtf8(configs));
  if (!entries) return;
  size_t looked_at = 0;
  for (const DirEntry& e : *entries) {
    if (prefixes.Full() || looked_at >= kMaxWinePrefixEntries) return;
    if (e.is_dir || !e.name.ends_with(".yml")) continue;
    ++looked_at;
    std::optional<std::string> prefix =
        lutrisPrefixes.Get(JoinPath(configs, e.name), kMaxConfigBytes, LutrisGamePrefix)
            .value_or(std::nullopt);
    if (!prefix) continue;
    if (*prefix == "~") {
      prefix = home;
    } else if (prefix->starts_with("~/")) {
      prefix = JoinPath(home, prefix->substr(2));
    }
    if (usable(prefix)) prefixes.Add(*prefix);
  }
}

void addSteamPrefixes(const std::string& home, FolderSet& prefixes) {
  std::string steam = join(home, {".steam", "steam"});
  std::string list = join(steam, {"steamapps", "libraryfolders.vdf"});
  if (!StatFollowUtf8(list)) {
    steam = join(home, {".local", "share", "Steam"});
    list = join(steam, {"steamapps", "libraryfolders.vdf"});
  }
  // Steam's own folder is a library even where an older list leaves it out.
  FolderSet libraries(kMaxWinePrefixEntries);
  libraries.Add(steam);
  if (auto folders = steamLibraries.Get(list, kMaxConfigBytes, SteamLibraryFolders)) {
    for (const std::string& folder : *folders) {
      if (usable(folder)) libraries.Add(folder);
    }
  }
  for (const std::string& library : libraries.Folders()) {
    std::string compat = join(library, {"steamapps", "compatdata"});
    for (const std::string& app : subfolderNames(compat)) {
      if (prefixes.Full()) return;
      prefixes.Add(join(compat, {app, "pfx"}));
    }
  }
}

}  // namespace

std::vector<std::string> FindWinePrefixes(const std::optional<std::string>& home,
                                          const std::optional<std::string>& wineprefix) {
  FolderSet prefixes(kMaxWinePrefixes);
  if (usable(wineprefix)) prefixes.Add(*wineprefix);
  if (usable(home)) {
    prefixes.Add(JoinPath(*home, ".wine"));
    addGamesFolders(*home, prefixes);
    addLutrisPrefixes(*home, prefixes);
    addSteamPrefixes(*home, prefixes);
  }
  return prefixes.Folders();
}

std::optional<std::string> PrefixPathFromWindows(const std::string& prefix,
                                                 const std::string& windows_path) {
  std::string_view w = windows_path;
  if (w.size() < 2 || w[1] != ':' ||
      !((w[0] >= 'a' && w[0] <= 'z') || (w[0] >= 'A' && w[0] <= 'Z'))) {
    return std::nullopt;
  }
  char letter = AsciiLower(w[0]);
  w.remove_prefix(2);
  if (!w.empty() && w.front() != '\\' && w.front() != '/') return std::nullopt;  // drive-relative

  std::vector<std::string_view> parts;
  while (!w.empty()) {
    size_t sep = w.find_first_of("\\/");
    std::string_view part = w.substr(0, sep);
    w.remove_prefix(sep == std::string_view::npos ? w.size() : sep + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (!parts.empty() && IsFlavorName(parts.back())) parts.pop_back();

  // Wine keeps each drive as a link, "c:" -> "../drive_c" and "z:" -> "/";
  // following it here gives the path its usual spelling. The name is appended
  // as text: as a path element, "c:" would be a drive of its own on Windows.
  fs::path link = PathFromUtf8(JoinPath(prefix, "dosdevices"));
  link += fs::path::preferred_separator;
  link += std::string{letter, ':'};
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  fs::path dir = ec                     ? link
                 : target.is_absolute() ? target
                                        : (link.parent_path() / target).lexically_normal();
  for (std::string_view part : parts) dir /= PathFromUtf8(part);
  return PathToUtf8(dir);
}

std::vector<std::string> PrefixWoWDirs(const std::string& prefix) {
  std::vector<std::string> dirs;
  if (auto values = registryInstallPaths.Get(JoinPath(prefix, "system.reg"), kMaxRegistryBytes,
                                             InstallPathsFromWineRegistry)) {
    for (const std::string& value : *values) {
      if (std::optional<std::string> dir = PrefixPathFromWindows(prefix, value)) {
        dirs.push_back(std::move(*dir));
      }
    }
  }
  dirs.push_back(join(prefix, {"drive_c", "Program Files (x86)", "World of Warcraft"}));
  dirs.push_back(join(prefix, {"drive_c", "Program Files", "World of Warcraft"}));
  return dirs;
}

}  // namespace bv
