// Steam: the Proton prefix, steamapps/compatdata/<app>/pfx, of each game in
// each library. The libraries are Steam's own folder and those its
// steamapps/libraryfolders.vdf lists (steam_libraries.h). Steam's folder is
// ~/.steam/steam when that list is there, else ~/.local/share/Steam; the
// Flathub build keeps its own under ~/.var/app/com.valvesoftware.Steam
// (whose data/ is a link to the same), the snap under ~/snap/steam/common.
#include "discovery/file_memo.h"
#include "discovery/launchers.h"
#include "discovery/steam_libraries.h"
#include "platform/file_query.h"

namespace bv {
namespace {

FileMemo<std::vector<std::string>> libraryLists;

std::vector<std::string> libraryFolders(const std::string& vdf) { return SteamLibraryFolders(vdf); }

std::string libraryList(const std::string& steam) {
  return JoinPaths(steam, {"steamapps", "libraryfolders.vdf"});
}

void addLibraries(const PrefixSearch& s, const std::string& steam, FolderSet& libraries) {
  // Steam's own folder is a library even where an older list leaves it out.
  if (!libraries.Add(steam)) return;
  auto folders = libraryLists.Get(libraryList(steam), kMaxLauncherFileBytes, libraryFolders);
  if (!folders) return;
  for (const std::string& folder : *folders) {
    if (std::optional<std::string> dir = s.FromFile(folder)) libraries.Add(*dir);
  }
}

}  // namespace

void FindSteamPrefixes(PrefixSearch& s) {
  FolderSet libraries(kMaxWinePrefixEntries);
  std::string steam = s.InHome({".steam", "steam"});
  if (!s.InHomeExists({".steam"}) || !StatFollowUtf8(libraryList(steam))) {
    steam = s.InHome({".local", "share", "Steam"});
    if (!s.InHomeExists({".local", "share", "Steam"})) steam.clear();
  }
  if (!steam.empty()) addLibraries(s, steam, libraries);
  if (s.InHomeExists({".var", "app", "com.valvesoftware.Steam"})) {
    addLibraries(s,
                 s.InHome({".var", "app", "com.valvesoftware.Steam", ".local", "share", "Steam"}),
                 libraries);
  }
  if (s.InHomeExists({"snap", "steam"})) {
    addLibraries(s, s.InHome({"snap", "steam", "common", ".local", "share", "Steam"}), libraries);
  }

  for (const std::string& library : libraries.Folders()) {
    std::string compat = JoinPaths(library, {"steamapps", "compatdata"});
    for (const std::string& app : SubfolderNames(compat)) {
      if (s.Full()) return;
      s.Add(JoinPaths(compat, {app, "pfx"}));
    }
  }
}

}  // namespace bv
