// Faugus Launcher: each game's "prefix" in
// ~/.local/share/faugus-launcher/games.json (a list of games), each prefix
// in the folder that ~/.config/faugus-launcher/config.json names in
// "default-prefix", and each in its default folder, ~/Faugus.
#include "discovery/file_memo.h"
#include "discovery/launchers.h"

namespace bv {
namespace {

FileMemo<std::vector<std::string>> gamePrefixes;
// The inner optional is remembered too, so a file without the setting is a stored answer and is
// not parsed again until it changes.
FileMemo<std::optional<std::string>> prefixFolders;

std::vector<std::string> readGamePrefixes(const std::string& text) {
  std::vector<std::string> prefixes;
  std::optional<Json> json = ParseLauncherJson(text);
  // An object is accepted as well as a list; the loop then visits its values, so {"a": {"prefix":
  // "/p"}} gives "/p" just as [{"prefix": "/p"}] does.
  if (!json || !(json->is_array() || json->is_object())) return prefixes;
  for (const Json& game : *json) {
    // The limit counts prefixes kept, not games looked at.
    if (prefixes.size() >= kMaxWinePrefixEntries) break;
    const Json* prefix = Member(game, "prefix");
    if (prefix && prefix->is_string()) prefixes.push_back(prefix->get<std::string>());
  }
  return prefixes;
}

std::optional<std::string> readPrefixFolder(const std::string& text) {
  std::optional<Json> json = ParseLauncherJson(text);
  const Json* folder = json ? Member(*json, "default-prefix") : nullptr;
  if (!folder || !folder->is_string()) return std::nullopt;
  return folder->get<std::string>();
}

}  // namespace

void FindFaugusPrefixes(PrefixSearch& s) {
  if (s.InHomeExists({".local", "share", "faugus-launcher"})) {
    auto prefixes = gamePrefixes.Get(s.InHome({".local", "share", "faugus-launcher", "games.json"}),
                                     kMaxLauncherFileBytes, readGamePrefixes);
    for (const std::string& prefix : prefixes.value_or(std::vector<std::string>{})) {
      if (std::optional<std::string> dir = s.FromFile(prefix)) s.Add(*dir);
    }
  }
  if (s.InHomeExists({".config", "faugus-launcher"})) {
    // An unreadable file leaves the outer optional empty and a missing setting the inner one;
    // value_or folds both into one empty result.
    auto folder = prefixFolders
                      .Get(s.InHome({".config", "faugus-launcher", "config.json"}),
                           kMaxLauncherFileBytes, readPrefixFolder)
                      .value_or(std::nullopt);
    if (folder) {
      // The setting names a folder that holds prefixes, hence AddEach where a game's own entry
      // uses Add.
      if (std::optional<std::string> dir = s.FromFile(*folder)) s.AddEach(*dir);
    }
  }
  // Searched whether or not the configuration exists or names another folder.
  s.AddEachInHome({"Faugus"});
}

}  // namespace bv
