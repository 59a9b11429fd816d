/*
 * Runs one game-folder command from the parsed options and returns its exit code.
 * RunGameFolderCommand finds the settings folder, claims the single instance if the command
 * changes something, loads the configuration and sets the language, in that order, then hands over
 * to the listing, adding or removing. Adding and removing print the outcome of the shared folder
 * functions through the writers they are given, while the listing is built as one text from the
 * state of each place.
 */
#include "app/game_folder_commands.h"

#include <filesystem>
#include <memory>

#include "app/game_folders.h"
#include "app/language.h"
#include "app/startup.h"
#include "base/path_text.h"
#include "discovery/discovery.h"
#include "discovery/places_looked_at.h"
#include "platform/dirs.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "text/tr.h"

namespace bv {
namespace {

std::string stateText(const PlaceLook& look) {
  switch (look.state) {
    case PlaceLook::State::kFound:
      return Fmt(Tr("found %s"), {JoinedNames(look.flavors)});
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
  // Reached only by a value outside the enumeration, as each listed state returns above.
  return "";
}

}  // namespace

// An empty path counts as the option not being given.
bool IsGameFolderCommand(const Options& opts) {
  return opts.listGameFolders || !opts.addGameFolder.empty() || !opts.removeGameFolder.empty();
}

int AddGameFolderCommand(Config& cfg, const std::string& picked, const TextOut& out,
                         const TextOut& err) {
  Result<std::vector<AddedGameFolder>> added = AddGameFolder(cfg, picked);
  if (!added) {
    err(added.error().message() + "\n");
    return 1;
  }
  // AddedText ends each of its lines itself, so no newline is added here, unlike for the error
  // above.
  out(AddedText(*added));
  return 0;
}

int RemoveGameFolderCommand(Config& cfg, const std::string& path, const TextOut& out,
                            const TextOut& err) {
  Result<std::vector<std::string>> removed = RemoveGameFolder(cfg, path);
  if (!removed) {
    err(removed.error().message() + "\n");
    return 1;
  }
  out(RemovedText(*removed));
  return 0;
}

std::string FormatGameFolders(const std::vector<std::string>& added,
                              const std::vector<std::string>& system) {
  std::vector<std::string> all = added;
  all.insert(all.end(), system.begin(), system.end());
  // Both lists are looked at in one call, so a system place can be reported as the same folder as
  // an added one. The results are taken to match the order and number of the places.
  const std::vector<PlaceLook> looks = LookAtPlaces(all);
  bool anyFound = false;
  std::string text = Tr("Game folders you added:") + "\n";
  if (added.empty()) text += "  " + Tr("none") + "\n";
  for (size_t i = 0; i < looks.size(); ++i) {
    // The added folders fill the first indexes: with two added and three system places, this
    // heading comes before index 2. With no system places it is not printed.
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
  // Listing wins if it is combined with another option, and it needs no claim.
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
  // Loaded after the claim, so that a change starts from settings no running copy can still
  // overwrite.
  Result<std::unique_ptr<Config>> cfg = LoadConfig(*dir);
  if (cfg) {
    SetCurrentLanguage(LanguageFor((*cfg)->Language(), FindInstalls(rootsOf(**cfg)())));
  } else {
    // Without settings the language comes from the system alone; it is set before the messages
    // below are translated. Listing then goes on with no added folders.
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
        FormatGameFolders(cfg ? (*cfg)->WoWDirs() : std::vector<std::string>{}, DefaultWoWDirs()));
    return 0;
  }
  // cfg holds a value here, because a failed load has already ended a changing command. If both
  // paths are given, only the adding is done.
  if (!opts.addGameFolder.empty()) {
    return AddGameFolderCommand(**cfg, opts.addGameFolder, WriteStdout, WriteStderr);
  }
  return RemoveGameFolderCommand(**cfg, opts.removeGameFolder, WriteStdout, WriteStderr);
}

}  // namespace bv
