/*
 * Lists the user's Wine prefixes and, for one prefix, the folders where the game could be. A
 * single PrefixSearch collects the prefixes as it goes from launcher to launcher, until it is
 * full. For one prefix, the install paths in its registry come through a shared memo and are
 * turned from Windows spelling into local paths by way of the prefix's drive links. The resulting
 * folders are not checked for existence.
 */
#include "discovery/wine_prefixes.h"

#include <string_view>
#include <system_error>

#include "base/ascii.h"
#include "base/path_text.h"
#include "discovery/file_memo.h"
#include "discovery/install.h"
#include "discovery/launchers.h"
#include "discovery/wine_registry.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMaxRegistryBytes = 64 << 20;

// What each prefix's registry said, read again only when it changes
// (file_memo.h).
FileMemo<std::vector<std::string>> registryInstallPaths;

bool usable(const std::optional<std::string>& dir) {
  return dir && !dir->empty() && PathFromUtf8(*dir).is_absolute();
}

}  // namespace

std::vector<std::string> FindWinePrefixes(const std::optional<std::string>& home,
                                          const std::optional<std::string>& wineprefix) {
  // An unusable home becomes an empty string, which skips the launchers below; wineprefix can
  // still be found alone.
  PrefixSearch search(usable(home) ? *home : std::string());
  if (usable(wineprefix)) search.Add(*wineprefix);
  if (!search.Home().empty()) {
    for (const LauncherSource& source : LauncherSources()) {
      if (search.Full()) break;
      source.find(search);
    }
  }
  return search.Prefixes();
}

std::optional<std::string> PrefixPathFromWindows(const std::string& prefix,
                                                 const std::string& windows_path) {
  std::string_view w = windows_path;
  if (w.size() < 2 || w[1] != ':' ||
      !((w[0] >= 'a' && w[0] <= 'z') || (w[0] >= 'A' && w[0] <= 'Z'))) {
    return std::nullopt;
  }
  // The drive links are named in lower case, so "C:\Games" has to look up "c:".
  char letter = AsciiLower(w[0]);
  w.remove_prefix(2);
  if (!w.empty() && w.front() != '\\' && w.front() != '/') return std::nullopt;  // drive-relative

  std::vector<std::string_view> parts;
  while (!w.empty()) {
    size_t sep = w.find_first_of("\\/");
    std::string_view part = w.substr(0, sep);
    // The last part has no separator after it: npos + 1 would wrap to 0, remove nothing and loop
    // forever.
    w.remove_prefix(sep == std::string_view::npos ? w.size() : sep + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to pop, so "C:\..\Games" gives just Games.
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
  // When the link cannot be read, its own path stands in for the drive. A relative target starts
  // from the link's folder: in prefix /p, "../drive_c" becomes /p/dosdevices/../drive_c, then
  // /p/drive_c.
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
  // Added whatever the registry gave and without removing duplicates, so a folder also named by
  // InstallPath can appear twice.
  dirs.push_back(JoinPaths(prefix, {"drive_c", "Program Files (x86)", "World of Warcraft"}));
  dirs.push_back(JoinPaths(prefix, {"drive_c", "Program Files", "World of Warcraft"}));
  return dirs;
}

}  // namespace bv
