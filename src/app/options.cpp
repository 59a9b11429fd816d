/*
 * Turns the argument list into a ParsedOptions in one pass from left to right, ending at the first
 * mistake, at help or version, or at the first argument that is not an option. Checks on
 * combinations of options come after the pass, once every value is known. No state is kept between
 * calls, and nothing is printed here: messages and texts go back to the caller.
 */
#include "app/options.h"

#include <optional>

#include "base/build_info.h"

namespace bv {
namespace {

// Exact spellings only: "yes" or "tRUE" gives nullopt, which ParseOptions reports as an error
// instead of taking it for false.
std::optional<bool> parseBool(const std::string& v) {
  if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") return true;
  if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False") {
    return false;
  }
  return std::nullopt;
}

// Starts from a new ParsedOptions, so options read before the mistake are dropped and the result
// carries defaults.
ParsedOptions failed(std::string message) {
  ParsedOptions p;
  p.outcome = ParsedOptions::Outcome::kError;
  p.error = std::move(message);
  return p;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions p;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // "-" alone is not an option either
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) break;  // "--" ends the options
    std::string name = arg.substr(dashes);
    // Reached by "---x" (name "-x") and by "-=x", which has no name before the equals sign.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return failed("bad flag syntax: " + arg);
    }
    std::optional<std::string> value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    // Decided on the spot: "-version -x" prints the version, while "-x -version" has already
    // failed on -x.
    if (name == "h" || name == "help" || name == "version") {
      p.outcome =
          name == "version" ? ParsedOptions::Outcome::kVersion : ParsedOptions::Outcome::kHelp;
      return p;
    }
    std::string* text = name == "server"               ? &p.options.server
                        : name == "restore-backup"     ? &p.options.restoreBackup
                        : name == "add-game-folder"    ? &p.options.addGameFolder
                        : name == "remove-game-folder" ? &p.options.removeGameFolder
                                                       : nullptr;
    bool* flag = name == "background"          ? &p.options.background
                 : name == "list-backups"      ? &p.options.listBackups
                 : name == "list-game-folders" ? &p.options.listGameFolders
                                               : nullptr;
    if (text != nullptr) {
      if (!value) {
        if (i + 1 >= args.size()) return failed("flag needs an argument: -" + name);
        // Takes the next argument whatever it looks like, even with a leading dash, and steps over
        // it so that it is not parsed again.
        value = args[++i];
      }
      // An empty restoreBackup means "not given" to the checks below and to the caller, so an
      // empty value must be refused here or the command would be silently skipped. An empty
      // -server passes and counts as not given.
      if (value->empty() && text == &p.options.restoreBackup) {
        return failed("flag needs a backup: -restore-backup");
      }
      if (value->empty() &&
          (text == &p.options.addGameFolder || text == &p.options.removeGameFolder)) {
        return failed("flag needs a folder: -" + name);
      }
      *text = *value;
    } else if (flag != nullptr) {
      // A boolean does not look at the next argument: in "-background false" the flag becomes true
      // and "false" ends the parsing.
      if (!value) {
        *flag = true;
      } else if (std::optional<bool> b = parseBool(*value)) {
        *flag = *b;
      } else {
        return failed("invalid boolean value \"" + *value + "\" for -" + name);
      }
    } else {
      return failed("flag provided but not defined: -" + name);
    }
  }
  if (p.options.listBackups && !p.options.restoreBackup.empty()) {
    return failed("-list-backups and -restore-backup cannot be used together");
  }
  const Options& o = p.options;
  // Each bool adds 0 or 1, so -list-backups with -add-game-folder makes 2 and fails. The same
  // command given twice still counts once, and the later value holds.
  if (o.listBackups + !o.restoreBackup.empty() + !o.addGameFolder.empty() +
          !o.removeGameFolder.empty() + o.listGameFolders >
      1) {
    return failed(
        "give only one of -list-backups, -restore-backup, -add-game-folder, "
        "-remove-game-folder and -list-game-folders");
  }
  return p;
}

// Written by hand, apart from the names in ParseOptions: an option added there needs its lines
// here too.
std::string UsageText() {
  return "Usage of BrisvaneCompanion:\n"
         "  -add-game-folder string\n"
         "    \tadd the game's folder (or a folder inside it, or a Wine prefix), then exit\n"
         "  -background\n"
         "    \tstarted at login: don't open the browser\n"
         "  -list-backups\n"
         "    \tprint the backups of each account's SavedVariables file, then exit\n"
         "  -list-game-folders\n"
         "    \tprint every place the game is looked for and what is there, then exit\n"
         "  -remove-game-folder string\n"
         "    \tremove a game folder added before (nothing on disk is deleted), then exit\n"
         "  -restore-backup string\n"
         "    \tput back a backup (flavor/account/name, as -list-backups shows it), then exit\n"
         "  -server string\n"
         "    \twebsite to sync with (saved), e.g. http://127.0.0.1:8080 for development\n"
         "  -version\n"
         "    \tprint the release number and the source revision, then exit\n";
}

std::string VersionText() {
  return std::string("Brisvane Zaduvovov ") + kReleaseVersion + " (" + kVersion + ")\n";
}

}  // namespace bv
