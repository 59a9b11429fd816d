/*
 * Feeds argument lists to ParseOptions and checks the outcome: run, help, version or error. On
 * run, the tables compare the parsed options with the expected ones; on error, a message must be
 * present. Each table is walked by one loop, so a new case is a new row, and the arguments are
 * added to the failure text to identify it. The usage text is checked separately for the options
 * it names.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

using Outcome = ParsedOptions::Outcome;

// One dash and two mean the same. A text option takes its value after "=" or from the next
// argument; a switch without a value is true. "-server=" is accepted and leaves the server empty.
TEST(OptionsTest, Accepted) {
  struct Case {
    std::vector<std::string> args;
    std::string server;
    bool background;
  } cases[] = {
      {{}, "", false},
      {{"-server", "http://127.0.0.1:8080"}, "http://127.0.0.1:8080", false},
      {{"--server=http://x/"}, "http://x/", false},
      {{"-server=", "-background"}, "", true},
      {{"--background"}, "", true},
      {{"-background=false"}, "", false},
      {{"-background=1", "-server", "a"}, "a", true},
      {{"-background=T"}, "", true},
      // The value of -server is the next argument, even one with a dash.
      {{"-server", "-background"}, "-background", false},
      // Parsing stops at the first non-option and after "--".
      {{"extra", "-background"}, "", false},
      {{"-server", "s", "rest", "-nonsense"}, "s", false},
      {{"--", "-background"}, "", false},
      {{"-", "-background"}, "", false},
      // The last of repeated options wins.
      {{"-server=a", "-server=b"}, "b", false},
  };
  for (const Case& c : cases) {
    ParsedOptions p = ParseOptions(c.args);
    std::string args;
    for (const std::string& a : c.args) args += a + " ";
    // Stops at the first row that does not parse, since comparing its options would say nothing;
    // the parser's message is printed with it.
    ASSERT_EQ(p.outcome, Outcome::kRun) << args << p.error;
    EXPECT_EQ(p.options.server, c.server) << args;
    EXPECT_EQ(p.options.background, c.background) << args;
  }
}

// A switch turned off does not count as a command, so the last row may still restore a backup.
// With the switch on, the same pair is refused in HelpAndErrors. The path of the backup is passed
// on unchanged, non-ASCII letters included.
TEST(OptionsTest, BackupCommands) {
  struct Case {
    std::vector<std::string> args;
    bool list;
    std::string restore;
  } cases[] = {
      {{}, false, ""},
      {{"-list-backups"}, true, ""},
      {{"--list-backups=true", "-background"}, true, ""},
      {{"-list-backups=0"}, false, ""},
      {{"-restore-backup", "_retail_/ACC/x.lua.gz"}, false, "_retail_/ACC/x.lua.gz"},
      {{"--restore-backup=_classic_/Ünï/x.lua.gz"}, false, "_classic_/Ünï/x.lua.gz"},
      {{"-list-backups=false", "-restore-backup", "a/b/c"}, false, "a/b/c"},
  };
  for (const Case& c : cases) {
    ParsedOptions p = ParseOptions(c.args);
    std::string args;
    for (const std::string& a : c.args) args += a + " ";
    ASSERT_EQ(p.outcome, Outcome::kRun) << args << p.error;
    EXPECT_EQ(p.options.listBackups, c.list) << args;
    EXPECT_EQ(p.options.restoreBackup, c.restore) << args;
  }
}

// Folder texts come through as typed, with spaces, backslashes and even a leading dash. The last
// row is accepted because the first switch is off, which leaves one command.
TEST(OptionsTest, GameFolderCommands) {
  struct Case {
    std::vector<std::string> args;
    std::string add, remove;
    bool list;
  } cases[] = {
      {{"-add-game-folder", "/g/World of Warcraft"}, "/g/World of Warcraft", "", false},
      {{"--add-game-folder=D:\\Games\\WoW\\_retail_"}, "D:\\Games\\WoW\\_retail_", "", false},
      {{"-remove-game-folder", "-odd name"}, "", "-odd name", false},
      {{"-list-game-folders"}, "", "", true},
      {{"-list-game-folders=false", "-list-backups"}, "", "", false},
  };
  for (const Case& c : cases) {
    ParsedOptions p = ParseOptions(c.args);
    // The first argument identifies the row, so a row without arguments, allowed in the tables
    // above, must not be added here.
    ASSERT_EQ(p.outcome, Outcome::kRun) << c.args[0] << p.error;
    EXPECT_EQ(p.options.addGameFolder, c.add) << c.args[0];
    EXPECT_EQ(p.options.removeGameFolder, c.remove) << c.args[0];
    EXPECT_EQ(p.options.listGameFolders, c.list) << c.args[0];
  }
}

// The refused rows cover unknown names, missing or unreadable values, wrong dashes and two
// commands at once. Names are case-sensitive: "-Server=a" fails. An empty value is refused for a
// switch and for the commands that need a path or folder, unlike for -server. Help and version are
// also recognized after other valid options.
TEST(OptionsTest, HelpAndErrors) {
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  } cases[] = {
      {{"-h"}, Outcome::kHelp},
      {{"--help"}, Outcome::kHelp},
      {{"-background", "-help"}, Outcome::kHelp},
      {{"-version"}, Outcome::kVersion},
      {{"--version"}, Outcome::kVersion},
      {{"-server=a", "-version"}, Outcome::kVersion},
      {{"-x"}, Outcome::kError},
      {{"-server"}, Outcome::kError},
      {{"-background=maybe"}, Outcome::kError},
      {{"-background="}, Outcome::kError},
      {{"---server=a"}, Outcome::kError},
      {{"-=x"}, Outcome::kError},
      {{"-Server=a"}, Outcome::kError},
      {{"-restore-backup"}, Outcome::kError},
      {{"-restore-backup="}, Outcome::kError},
      {{"-list-backups=maybe"}, Outcome::kError},
      {{"-list-backups", "-restore-backup", "a/b/c"}, Outcome::kError},
      {{"-list-backup"}, Outcome::kError},
      {{"-add-game-folder"}, Outcome::kError},
      {{"-add-game-folder="}, Outcome::kError},
      {{"-remove-game-folder", ""}, Outcome::kError},
      {{"-list-game-folders=maybe"}, Outcome::kError},
      // One command at a time.
      {{"-add-game-folder", "/a", "-remove-game-folder", "/b"}, Outcome::kError},
      {{"-list-game-folders", "-list-backups"}, Outcome::kError},
      {{"-restore-backup", "a/b/c", "-add-game-folder", "/a"}, Outcome::kError},
  };
  for (const Case& c : cases) {
    ParsedOptions p = ParseOptions(c.args);
    // Not an assertion, so one wrong row does not hide the others.
    EXPECT_EQ(p.outcome, c.want) << c.args[0];
    // Help and version rows may leave the message empty or not; only an error has to explain
    // itself.
    if (c.want == Outcome::kError) {
      EXPECT_FALSE(p.error.empty()) << c.args[0];
    }
  }
}

TEST(OptionsTest, UsageNamesEveryOption) {
  std::string usage = UsageText();
  EXPECT_NE(usage.find("-server"), std::string::npos);
  EXPECT_NE(usage.find("website to sync with (saved), e.g. http://127.0.0.1:8080 for development"),
            std::string::npos);
  EXPECT_NE(usage.find("started at login: don't open the browser"), std::string::npos);
  // From here on the searches include the indent and the line break, so each option must stand on
  // a line of its own. A mere mention inside another description does not pass, and options that
  // take a text must show "string" after the name.
  EXPECT_NE(usage.find("  -version\n"), std::string::npos);
  EXPECT_NE(usage.find("  -list-backups\n"), std::string::npos);
  EXPECT_NE(usage.find("  -restore-backup string\n"), std::string::npos);
  EXPECT_NE(usage.find("  -add-game-folder string\n"), std::string::npos);
  EXPECT_NE(usage.find("  -remove-game-folder string\n"), std::string::npos);
  EXPECT_NE(usage.find("  -list-game-folders\n"), std::string::npos);
}

}  // namespace
}  // namespace bv
