// Heroic: the prefix of each game, "winePrefix" in
// GamesConfig/<app>.json ({"<app>": {"winePrefix": ...}}) of its
// configuration folder (~/.config/heroic; from Flathub
// ~/.var/app/com.heroicgameslauncher.hgl/config/heroic); from config.json's
// "defaultSettings" the default prefix ("winePrefix") and the folder that
// new games' prefixes are made in ("defaultWinePrefix"); and its default
// place, ~/Games/Heroic/Prefixes/<name>, with default/<name>, shared and
// sideload. With Proton the prefix is the "pfx" folder inside the one named.
#include "discovery/file_memo.h"
#include "discovery/launchers.h"

namespace bv {
namespace {

// What config.json names.
struct Defaults {
  std::optional<std::string> prefix;
  std::vector<std::string> prefix_folders;
};

FileMemo<std::vector<std::string>> gamePrefixes;
FileMemo<Defaults> defaults;

std::optional<std::string> stringMember(const Json& obj, std::string_view name) {
  const Json* value = Member(obj, name);
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::vector<std::string> readGamePrefixes(const std::string& text) {
  std::vector<std::string> prefixes;
  std::optional<Json> json = ParseLauncherJson(text);
  if (!json || !json->is_object()) return prefixes;
  for (const auto& [app, settings] : json->items()) {
    if (prefixes.size() >= kMaxWinePrefixEntries) break;
    if (!settings.is_object()) continue;  // "version", "explicit"
    if (auto prefix = stringMember(settings, "winePrefix")) prefixes.push_back(std::move(*prefix));
  }
  return prefixes;
}

Defaults readDefaults(const std::string& text) {
  Defaults out;
  std::optional<Json> json = ParseLauncherJson(text);
  const Json* settings = json ? Member(*json, "defaultSettings") : nullptr;
  if (!settings || !settings->is_object()) return out;
  out.prefix = stringMember(*settings, "winePrefix");
  for (const char* name : {"defaultWinePrefix", "defaultWinePrefixDir"}) {
    if (auto folder = stringMember(*settings, name))
      out.prefix_folders.push_back(std::move(*folder));
  }
  return out;
}

void addProton(PrefixSearch& s, const std::string& written) {
  if (std::optional<std::string> dir = s.FromFile(written)) s.AddProton(*dir);
}

void addConfigFolder(PrefixSearch& s, const std::string& config) {
  std::string games = JoinPath(config, "GamesConfig");
  for (const std::string& name : FileNamesEndingIn(games, ".json")) {
    if (s.Full()) return;
    auto prefixes =
        gamePrefixes.Get(JoinPath(games, name), kMaxLauncherFileBytes, readGamePrefixes);
    if (!prefixes) continue;
    for (const std::string& prefix : *prefixes) addProton(s, prefix);
  }
  auto named = defaults.Get(JoinPath(config, "config.json"), kMaxLauncherFileBytes, readDefaults);
  if (!named) return;
  if (named->prefix) addProton(s, *named->prefix);
  for (const std::string& folder : named->prefix_folders) {
    if (std::optional<std::string> dir = s.FromFile(folder)) s.AddEach(*dir, true);
  }
}

}  // namespace

void FindHeroicPrefixes(PrefixSearch& s) {
  if (s.InHomeExists({".config", "heroic"})) addConfigFolder(s, s.InHome({".config", "heroic"}));
  if (s.InHomeExists({".var", "app", "com.heroicgameslauncher.hgl"})) {
    addConfigFolder(s,
                    s.InHome({".var", "app", "com.heroicgameslauncher.hgl", "config", "heroic"}));
  }

  if (!s.InHomeExists({"Games", "Heroic"})) return;
  std::string prefixes = s.InHome({"Games", "Heroic", "Prefixes"});
  for (const std::string& name : SubfolderNames(prefixes)) {
    if (s.Full()) return;
    std::string dir = JoinPath(prefixes, name);
    if (s.AddProton(dir)) continue;
    // Folders that hold more prefixes.
    if (name == "default" || name == "shared" || name == "sideload") s.AddEach(dir, true);
  }
}

}  // namespace bv
