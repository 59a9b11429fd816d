#include "app/game_folder_commands.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "app/language.h"
#include "app/startup.h"
#include "base/path_text.h"
#include "discovery/discovery.h"
#include "discovery/picked_path.h"
#include "discovery/places_looked_at.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "text/tr.h"

namespace bv {
namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

std::string stateText(const PlaceLook& look) {
  switch (look.state) {
    case PlaceLook::State::kFound:
      return Fmt(Tr("found %s"), {joined(look.flavors)});
    case PlaceLook::State::kMissing:
      return Tr("not there");
    case PlaceLook::State::kNotFolder:
      return Tr("not a folder");
    case PlaceLook::State::kNoFlavor:
      return Tr("no flavor folder");
    case PlaceLook::State::kUnreadable:
      return Tr("unreadable");
    case PlaceLook::State::kSame:
      return Tr("the same folder as one above");
  }
  return "";
}

bool sameFolder(const std::optional<FileIdentity>& a, const std::string& b) {
  if (!a) return false;
  std::optional<FileIdentity> other = IdentityOf(PathFromUtf8(b));
  return other && *other == *a;
}

std::string absoluteText(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(PathFromUtf8(path), ec);
  if (ec) return path;
  abs = abs.lexically_normal();
  if (!abs.has_filename() && abs.has_relative_path()) abs = abs.parent_path();
  return PathToUtf8(abs);
}

}  // namespace

bool IsGameFolderCommand(const Options& opts) {
  return opts.listGameFolders || !opts.addGameFolder.empty() || !opts.removeGameFolder.empty();
}

int AddGameFolderCommand(Config& cfg, const std::string& picked, const TextOut& out,
                         const TextOut& err) {
  Result<std::vector<std::string>> found = ResolvePickedFolder(picked);
  if (!found) {
    err(found.error().message() + "\n");
    return 1;
  }
  std::string report;
  bool added = false;
  for (const std::string& dir : *found) {
    const std::string flavors = joined(LookAtPlaces({dir}).front().flavors);
    const std::optional<FileIdentity> id = IdentityOf(PathFromUtf8(dir));
    auto it = std::find_if(cfg.WoWDirs.begin(), cfg.WoWDirs.end(),
                           [&](const std::string& d) { return d == dir || sameFolder(id, d); });
    if (it != cfg.WoWDirs.end()) {
      report += Fmt(Tr("%s is already among the game folders (%s)."), {*it, flavors}) + "\n";
      continue;
    }
    cfg.WoWDirs.push_back(dir);
    added = true;
    report += Fmt(Tr("Added the game folder %s (%s)."), {dir, flavors}) + "\n";
  }
  if (added) {
    if (Error e = cfg.Save()) {
      err(Fmt(Tr("The settings cannot be saved: %s. Nothing was changed."), {e.message()}) + "\n");
      return 1;
    }
  }
  out(report);
  return 0;
}

int RemoveGameFolderCommand(Config& cfg, const std::string& path, const TextOut& out,
                            const TextOut& err) {
  std::vector<FileIdentity> ids;
  if (std::optional<FileIdentity> id = IdentityOf(PathFromUtf8(path))) ids.push_back(*id);
  if (Result<std::vector<std::string>> dirs = ResolvePickedFolder(path)) {
    for (const std::string& dir : *dirs) {
      if (std::optional<FileIdentity> id = IdentityOf(PathFromUtf8(dir))) ids.push_back(*id);
    }
  }
  const std::string abs = absoluteText(path);
  std::vector<std::string> removed;
  std::erase_if(cfg.WoWDirs, [&](const std::string& d) {
    bool match = d == path || d == abs ||
                 std::any_of(ids.begin(), ids.end(),
                             [&](const FileIdentity& id) { return sameFolder(id, d); });
    if (match) removed.push_back(d);
    return match;
  });
  if (removed.empty()) {
    err(Fmt(Tr("%s is not among the game folders you added (-list-game-folders shows them)."),
            {path}) +
        "\n");
    return 1;
  }
  if (Error e = cfg.Save()) {
    err(Fmt(Tr("The settings cannot be saved: %s. Nothing was changed."), {e.message()}) + "\n");
    return 1;
  }
  std::string report;
  for (const std::string& d : removed) {
    report += Fmt(Tr("Removed the game folder %s. Nothing on disk was deleted."), {d}) + "\n";
  }
  out(report);
  return 0;
}

std::string FormatGameFolders(const std::vector<std::string>& added,
                              const std::vector<std::string>& system) {
  std::vector<std::string> all = added;
  all.insert(all.end(), system.begin(), system.end());
  const std::vector<PlaceLook> looks = LookAtPlaces(all);
  bool anyFound = false;
  std::string text = Tr("Game folders you added:") + "\n";
  if (added.empty()) text += "  " + Tr("none") + "\n";
  for (size_t i = 0; i < looks.size(); ++i) {
    if (i == added.size()) text += Tr("Places the program looks at by itself:") + "\n";
    text += "  " + looks[i].dir + ": " + stateText(looks[i]) + "\n";
    anyFound = anyFound || looks[i].state == PlaceLook::State::kFound;
  }
  if (!anyFound) {
    text += Tr("No game found. Add the folder that holds _retail_ or _classic_era_ with "
               "-add-game-folder PATH.") +
            "\n";
  }
  return text;
}

int RunGameFolderCommand(const Options& opts) {
  const bool changes = !opts.listGameFolders;
  Result<std::filesystem::path> dir = ConfigDir();
  if (!dir) {
    WriteStderr(Fmt(Tr("The program's folder is not known: %s"), {dir.error().message()}) + "\n");
    return 1;
  }
  // Held until this process ends: no copy of the program starts meanwhile.
  if (changes && !ClaimSingleInstance()) {
    WriteStderr(Tr("Brisvane Zaduvovov is running: quit it from its tray menu, then run this "
                   "again. Nothing was changed.") +
                "\n");
    return 1;
  }
  Result<std::unique_ptr<Config>> cfg = LoadConfig(*dir);
  if (cfg) {
    SetCurrentLanguage(LanguageFor((*cfg)->Language(), FindInstalls(rootsOf(**cfg)())));
  } else {
    SetCurrentLanguage(LanguageFor("", {}));
    const std::string why = cfg.error().message();
    if (changes) {
      WriteStderr(Fmt(Tr("The settings cannot be read: %s. Nothing was changed."), {why}) + "\n");
      return 1;
    }
    WriteStderr(Fmt(Tr("The settings cannot be read: %s."), {why}) + "\n");
  }
  if (opts.listGameFolders) {
    WriteStdout(
        FormatGameFolders(cfg ? (*cfg)->WoWDirs : std::vector<std::string>{}, DefaultWoWDirs()));
    return 0;
  }
  if (!opts.addGameFolder.empty()) {
    return AddGameFolderCommand(**cfg, opts.addGameFolder, WriteStdout, WriteStderr);
  }
  return RemoveGameFolderCommand(**cfg, opts.removeGameFolder, WriteStdout, WriteStderr);
}

}  // namespace bv
