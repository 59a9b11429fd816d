/*
 * Works out the program's language and builds the menu for choosing it. A known chosen code
 * decides at once; otherwise the locales read from the game's configuration files go to
 * ChooseLanguage together with the system's languages.
 */
#include "app/language.h"

#include "base/path_text.h"
#include "platform/file_query.h"
#include "platform/game_folder_names.h"
#include "platform/regular_file.h"
#include "platform/ui_language.h"
#include "text/tr.h"

namespace bv {
namespace {

// A game configuration is a few kilobytes; anything far beyond is not one.
constexpr uint64_t kMaxConfigWtf = 1 << 20;

}  // namespace

std::vector<GameLocale> GameLocales(const std::vector<Install>& installs) {
  std::vector<GameLocale> found;
  for (const Install& in : installs) {
    const std::filesystem::path file =
        PathFromUtf8(JoinPath(JoinGameFolder(in.Dir(), "WTF"), "Config.wtf"));
    std::optional<FileInfo> info = StatFollow(file);
    if (!info || info->is_dir) continue;
    Result<std::string> text = ReadRegularFile(file, kMaxConfigWtf);
    if (!text) continue;
    if (std::optional<std::string> locale = TextLocaleOf(*text)) {
      // The file's modification time goes along with its locale, so that ChooseLanguage can weigh
      // one installation against another.
      found.push_back({std::move(*locale), info->mod_ns});
    }
  }
  return found;
}

Lang LanguageFor(const std::string& chosen, const std::vector<Install>& installs) {
  // The game's files are read only when nothing was chosen.
  if (LangOfCode(chosen)) return *LangOfCode(chosen);
  // An unknown code gets here just as an empty one does, and is passed on as "".
  return ChooseLanguage("", GameLocales(installs), SystemLanguages());
}

std::vector<TrayItem> LanguageMenuItems(const std::string& chosen) {
  std::vector<TrayItem> items;
  TrayItem automatic;
  automatic.kind = TrayItem::Kind::kCheck;
  automatic.title = Tr("Automatic");
  automatic.key = "auto";
  // Follows the same test as LanguageFor, so an unknown stored code shows as Automatic instead of
  // leaving no entry checked.
  automatic.checked = !LangOfCode(chosen).has_value();
  items.push_back(std::move(automatic));
  for (const LangInfo& info : Languages()) {
    TrayItem it;
    it.kind = TrayItem::Kind::kCheck;
    it.title = info.name;
    it.key = info.code;
    it.checked = chosen == info.code;
    items.push_back(std::move(it));
  }
  return items;
}

}  // namespace bv
