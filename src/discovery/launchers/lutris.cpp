// Lutris: the "prefix" under "game" of each game's configuration,
// games/*.yml. Newer Lutris keeps them under ~/.config/lutris, older under
// ~/.local/share/lutris; the Flathub build under
// ~/.var/app/net.lutris.Lutris/{config,data}/lutris alike. Its default
// prefixes lie under ~/Games (wine.cpp).
#include "discovery/file_memo.h"
#include "discovery/launchers.h"
#include "platform/file_query.h"
#include "platform/wine_host.h"

namespace bv {
namespace {

FileMemo<std::optional<std::string>> gamePrefixes;

std::optional<std::string> gamePrefix(const std::string& yaml) {
  return YamlString(yaml, {"game", "prefix"});
}

void addGames(PrefixSearch& s, const std::string& lutris) {
  std::string games = JoinPath(lutris, "games");
  for (const std::string& name : FileNamesEndingIn(games, ".yml")) {
    if (s.Full()) return;
    std::optional<std::string> prefix =
        gamePrefixes.Get(JoinPath(games, name), kMaxLauncherFileBytes, gamePrefix)
            .value_or(std::nullopt);
    if (!prefix) continue;
    if (std::optional<std::string> dir = s.FromFile(*prefix)) s.Add(*dir);
  }
}

}  // namespace

void FindLutrisPrefixes(PrefixSearch& s) {
  if (s.InHomeExists({".config", "lutris"})) {
    addGames(s, s.InHome({".config", "lutris"}));
  } else if (s.InHomeExists({".local", "share", "lutris"})) {
    addGames(s, s.InHome({".local", "share", "lutris"}));
  }
  if (s.InHomeExists({".var", "app", "net.lutris.Lutris"})) {
    std::string flatpak = s.InHome({".var", "app", "net.lutris.Lutris"});
    std::string config = JoinPaths(flatpak, {"config", "lutris"});
    addGames(s, IsDirUtf8(config) ? config : JoinPaths(flatpak, {"data", "lutris"}));
  }
}

}  // namespace bv
