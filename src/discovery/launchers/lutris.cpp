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

void addGames(PrefixSearch& s, const std::string& config, const std::string& data) {
  std::string lutris = JoinPath(config, "lutris");
  if (!IsDirUtf8(lutris)) lutris = JoinPath(data, "lutris");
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
  addGames(s, s.InHome({".config"}), s.InHome({".local", "share"}));
  std::string flatpak = s.InHome({".var", "app", "net.lutris.Lutris"});
  if (IsDirUtf8(flatpak)) addGames(s, JoinPath(flatpak, "config"), JoinPath(flatpak, "data"));
}

}  // namespace bv
