// Bottles: each bottle, bottles/<name>/, of its data folder
// (~/.local/share/bottles; from Flathub
// ~/.var/app/com.usebottles.bottles/data/bottles), and of the other root
// that the data folder's data.yml names in custom_bottles_path. A bottle
// kept elsewhere leaves bottles/<name>/placeholder.yml, whose "Path" is where
// it is.
#include "discovery/file_memo.h"
#include "discovery/launchers.h"
#include "platform/file_query.h"
#include "platform/wine_host.h"

namespace bv {
namespace {

FileMemo<std::optional<std::string>> otherRoots;
FileMemo<std::optional<std::string>> placeholders;

std::optional<std::string> otherRoot(const std::string& yaml) {
  return YamlString(yaml, {"custom_bottles_path"});
}

std::optional<std::string> placeholderPath(const std::string& yaml) {
  return YamlString(yaml, {"Path"});
}

void addBottles(PrefixSearch& s, const std::string& bottles) {
  for (const std::string& name : SubfolderNames(bottles)) {
    if (s.Full()) return;
    std::string bottle = JoinPath(bottles, name);
    if (s.Add(bottle)) continue;
    std::optional<std::string> path =
        placeholders
            .Get(JoinPath(bottle, "placeholder.yml"), kMaxLauncherFileBytes, placeholderPath)
            .value_or(std::nullopt);
    if (!path) continue;
    if (std::optional<std::string> dir = s.FromFile(*path)) s.Add(*dir);
  }
}

void addDataFolder(PrefixSearch& s, const std::string& data) {
  addBottles(s, JoinPath(data, "bottles"));
  std::optional<std::string> root =
      otherRoots.Get(JoinPath(data, "data.yml"), kMaxLauncherFileBytes, otherRoot)
          .value_or(std::nullopt);
  if (!root) return;
  if (std::optional<std::string> dir = s.FromFile(*root)) addBottles(s, *dir);
}

}  // namespace

void FindBottlesPrefixes(PrefixSearch& s) {
  if (s.InHomeExists({".local", "share", "bottles"})) {
    addDataFolder(s, s.InHome({".local", "share", "bottles"}));
  }
  if (s.InHomeExists({".var", "app", "com.usebottles.bottles"})) {
    addDataFolder(s, s.InHome({".var", "app", "com.usebottles.bottles", "data", "bottles"}));
  }
}

}  // namespace bv
