#include "app/game_folder_menu.h"

#include "base/path_text.h"
#include "text/tr.h"

namespace bv {
namespace {

constexpr char kDot[] = " \xC2\xB7 ";         // " · " (U+00B7)
constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026

TrayItem entry(std::string title, std::string key, bool enabled) {
  TrayItem it;
  it.title = std::move(title);
  it.key = std::move(key);
  it.enabled = enabled;
  return it;
}

TrayItem separator() {
  TrayItem it;
  it.kind = TrayItem::Kind::kSeparator;
  return it;
}

// The folder with the system's separators (a folder the registry or a
// launcher gave with '/' reads as Windows writes it there).
std::string systemSpelling(const std::string& dir) {
  return PathToUtf8(PathFromUtf8(dir).make_preferred());
}

}  // namespace

std::string AddGameFolderTitle() { return Tr("Add a game folder") + kEllipsis; }

std::vector<TrayItem> GameFolderMenuItems(const std::vector<InstallInUse>& installs,
                                          const std::vector<std::string>& added) {
  std::vector<TrayItem> items;
  for (const InstallInUse& in : installs) {
    const std::string accounts =
        // TRANSLATORS: accounts of the game in one installation that have
        // the add-on's data: "_retail_ · D:\Games\World of Warcraft · 2 accounts".
        Fmt(TrN("%d account", "%d accounts", in.Accounts), {std::to_string(in.Accounts)});
    items.push_back(entry(
        in.Install.Flavor + kDot + systemSpelling(in.Install.Root) + kDot + accounts, {}, false));
  }
  if (installs.empty()) items.push_back(entry(Tr("WoW not found"), {}, false));
  if (!added.empty()) items.push_back(separator());
  for (const std::string& dir : added) {
    TrayItem folder = entry(systemSpelling(dir), {}, true);
    // TRANSLATORS: takes a game folder the player added off the program's
    // list; nothing on disk is deleted.
    folder.children.push_back(entry(Tr("Remove"), std::string(kRemoveGameFolderKey) + dir, true));
    items.push_back(std::move(folder));
  }
  items.push_back(separator());
  items.push_back(entry(AddGameFolderTitle(), std::string(kAddGameFolderKey), true));
  return items;
}

std::optional<std::string> RemovedFolderOfKey(std::string_view key) {
  if (!key.starts_with(kRemoveGameFolderKey) || key.size() == kRemoveGameFolderKey.size()) {
    return std::nullopt;
  }
  return std::string(key.substr(kRemoveGameFolderKey.size()));
}

}  // namespace bv
