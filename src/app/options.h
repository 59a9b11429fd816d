// The command line: `-server`, `-restore-backup`, `-add-game-folder` and
// `-remove-game-folder` (text), `-background`, `-list-backups` and
// `-list-game-folders` (boolean); `-help` and `-version` stand alone.
//
// An option has one or two leading dashes; a text option takes its value
// after "=" or as the next argument; a boolean stands alone or takes a
// truth value after "=" (1, 0, t, f, true, false, in any of the usual
// spellings). The commands (-list-backups, -restore-backup and the three
// game-folder ones) exclude each other. Parsing stops at the first
// argument that is not an option (or after "--"); what follows is ignored.
#pragma once

#include <string>
#include <vector>

namespace bv {

struct Options {
  std::string server;  // empty when not given
  bool background = false;
  bool listBackups = false;  // print the backups and exit
  std::string
      restoreBackup;  // "<flavor>/<account>/<name>": restore it and exit; empty when not given
  std::string addGameFolder;     // a folder to add to the game folders, then exit
  std::string removeGameFolder;  // a folder to remove from them, then exit
  bool listGameFolders = false;  // print where the game is looked for, then exit
};

struct ParsedOptions {
  enum class Outcome { kRun, kHelp, kVersion, kError };
  Outcome outcome = Outcome::kRun;
  Options options;
  std::string error;  // for kError, e.g. "flag provided but not defined: -x"
};

// args are the arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The options with their help texts, for standard error.
std::string UsageText();

// What -version prints: the release number and the source revision, e.g.
// "Brisvane Zaduvovov 1.4.0 (0a1f1c3)".
std::string VersionText();

}  // namespace bv
