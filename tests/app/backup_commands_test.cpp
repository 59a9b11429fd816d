/*
 * Checks the backup list, the restore command, the restore menu and the reading of backup
 * references. The fixture keeps contents in a store under a temporary folder and takes their times
 * from a fake clock, so a test can work out a backup's name beforehand from its time and its hash.
 * The list and restore commands hand their text to callbacks, which the tests collect and compare
 * along with the exit code. The last two tests need no store: they give the menu and the reference
 * parser values made by hand.
 */
#include "app/backup_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_menu.h"
#include "backups/backup_name.h"
#include "base/clock.h"
#include "base/path_text.h"
#include "base/sha256.h"
#include "base/str_cat.h"
#include "support/file_helpers.h"
#include "support/fixed_zone.h"
#include "support/temp_dir.h"
#include "text/tr.h"

namespace bv {
namespace {

using namespace std::chrono;

// The local zone of these tests: one hour ahead of UTC.
LocalTime plusOne(system_clock::time_point t) { return testing::InZone(t, hours(1)); }

// The data file sits in a folder tree like the game's, and its folder is made up front so that
// tests can write the file directly.
class BackupCommandsTest : public ::testing::Test {
 protected:
  BackupCommandsTest()
      : file_(tmp_.path() / "WTF" / "Account" / "ACC" / "SavedVariables" / "Brisvane.lua"),
        store_(tmp_.path() / "data", clock_, PrunePolicy(), plusOne) {
    std::filesystem::create_directories(file_.parent_path());
  }

  // Keeps `content` as if the file had been changed `secondsLater` after the fake clock's time;
  // the clock itself does not move. An Error that tests false means success, hence the
  // ASSERT_FALSE around the calls.
  Error keep(const std::string& content, int secondsLater) {
    const int64_t ns =
        duration_cast<nanoseconds>((clock_.WallNow() + seconds(secondsLater)).time_since_epoch())
            .count();
    return store_.Keep({"_retail_", "ACC", PathToUtf8(file_), ns, Sha256Hex(content), content});
  }

  // Returns the command's exit code. Both texts are cleared first, so that after each call out_
  // and err_ hold what that call alone wrote.
  int restore(const std::string& ref, bool gameRunning) {
    out_.clear();
    err_.clear();
    return RestoreBackupCommand(
        store_, ref, [gameRunning] { return gameRunning; },
        [this](std::string_view t) { out_ += t; }, [this](std::string_view t) { err_ += t; });
  }

  // The order of these members matters: file_ and store_ are built from tmp_'s path, and store_ is
  // given clock_, so both must exist before them and go away after them.
  testing::TempDir tmp_;
  FakeClock clock_;
  std::filesystem::path file_;
  BackupStore store_;
  std::string out_, err_;
};

TEST_F(BackupCommandsTest, ListShowsAccountsAndBackupsInLocalTime) {
  EXPECT_EQ(FormatBackupList({}, plusOne), "No backups yet.\n");
  ASSERT_FALSE(keep("small", 0));
  // 3725 seconds are 1 h 2 min 5 s, so this backup is named 01-02-05 and listed at 02:02:05 local
  // time. Its content is 3064 bytes long, yet the list is expected to show 1 KB, the same as for
  // the five bytes of "small".
  ASSERT_FALSE(keep(std::string(3000, 'x') + Sha256Hex("x"), 3725));
  // A backup's name is its time in UTC, then the first 12 hex digits of the content's hash, then
  // the ending.
  const std::string a =
      StrCat({"2026-01-01T00-00-00Z-", Sha256Hex("small").substr(0, 12), ".lua.gz"});
  const std::string b = "2026-01-01T01-02-05Z-" +
                        Sha256Hex(std::string(3000, 'x') + Sha256Hex("x")).substr(0, 12) +
                        ".lua.gz";
  std::string out, err;
  EXPECT_EQ(ListBackupsCommand(
                store_, plusOne, [&](std::string_view t) { out += t; },
                [&](std::string_view t) { err += t; }),
            0);
  EXPECT_EQ(err, "");
  // The newer backup comes first although it was kept second. The times in front are shifted to
  // the local zone, while the names keep UTC.
  EXPECT_EQ(out, "_retail_/ACC  " + PathToUtf8(file_) + "\n" +  //
                     "  2026-01-01 02:02:05      1 KB  " + b + "\n" +
                     "  2026-01-01 01:00:00      1 KB  " + a + "\n");
}

TEST_F(BackupCommandsTest, RestoreExitCodesAndMessages) {
  ASSERT_FALSE(keep("good = 1", 0));
  const std::string name =
      StrCat({"2026-01-01T00-00-00Z-", Sha256Hex("good = 1").substr(0, 12), ".lua.gz"});
  // The file now differs from the backup, so a restore that wrongly went through would show in its
  // content.
  testing::WriteAll(file_, "bad");
  // The first three references have the wrong shape: one part, two parts, and four parts whose
  // third is no installation key. The last two are well formed and fail later, on the running game
  // and on an account without backups.
  struct Case {
    std::string ref;
    bool gameRunning;
    std::string errStart;
  } refused[] = {
      {name, false, "Name the backup as <flavor>/<account>/<backup name>"},
      {"_retail_/" + name, false, "Name the backup as"},
      {"_retail_/ACC/x/" + name, false, "Name the backup as"},
      {"_retail_/ACC/" + name, true, "The game is running: close it before restoring a backup.\n"},
      {"_retail_/NOBODY/" + name, false, "There is no backup"},
  };
  // Each refusal must leave the file as it was, so one file serves all the rows in turn.
  for (const Case& c : refused) {
    EXPECT_EQ(restore(c.ref, c.gameRunning), 1) << c.ref;
    EXPECT_TRUE(err_.starts_with(c.errStart)) << c.ref << ": " << err_;
    EXPECT_EQ(out_, "");
    EXPECT_EQ(testing::ReadAll(file_), "bad");
  }
  // The same reference as in the running-game row: with the game closed it goes through, so
  // nothing else about it was at fault there.
  EXPECT_EQ(restore("_retail_/ACC/" + name, false), 0) << err_;
  EXPECT_EQ(out_, "Restored " + name + " for account ACC (_retail_).\n");
  EXPECT_EQ(testing::ReadAll(file_), "good = 1");
}

// Two installations with the same flavor and account (a native one and one
// in a Wine prefix): the list and the menu tell them apart by installation,
// and a reference without one is refused as ambiguous.
TEST_F(BackupCommandsTest, AnAccountInTwoInstallationsIsShownAndRestoredByInstallation) {
  const std::filesystem::path other = tmp_.path() / "prefix" / "drive_c" / "World of Warcraft" /
                                      "_retail_" / "WTF" / "Account" / "ACC" / "SavedVariables" /
                                      "Brisvane.lua";
  std::filesystem::create_directories(other.parent_path());
  ASSERT_FALSE(keep("mine = 1", 0));
  ASSERT_FALSE(store_.Keep(
      {"_retail_", "ACC", PathToUtf8(other), 0, Sha256Hex("theirs = 1"), "theirs = 1"}));
  // Both files move on from their backups, so that a restore of either one is visible in its
  // content.
  testing::WriteAll(file_, "mine = 2");
  testing::WriteAll(other, "theirs = 2");
  // The key is worked out from the data file's path, which is what sets the two installations
  // apart when flavor and account are equal.
  const std::string mine = InstallKey(PathToUtf8(file_));
  const std::string theirs = InstallKey(PathToUtf8(other));
  const std::string name =
      StrCat({"2026-01-01T00-00-00Z-", Sha256Hex("mine = 1").substr(0, 12), ".lua.gz"});

  // The list: each installation's line names its key and its file.
  Result<std::vector<AccountBackups>> all = store_.List();
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 2u);
  const std::string list = FormatBackupList(*all, plusOne);
  // The line break and two blanks at the end of the searched text pin down that the path closes
  // its line and that an indented backup line follows.
  EXPECT_NE(list.find("_retail_/ACC/" + mine + "  " + PathToUtf8(file_) + "\n  "),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("_retail_/ACC/" + theirs + "  " + PathToUtf8(other) + "\n  "),
            std::string::npos)
      << list;

  // The menu: each installation's entry names its folder.
  std::vector<TrayItem> items = BackupMenuItems(*all, plusOne);
  ASSERT_EQ(items.size(), 2u);
  std::vector<std::string> titles = {items[0].title, items[1].title};
  // Both sides are sorted because the order of the two installations is not part of what is
  // checked.
  std::sort(titles.begin(), titles.end());
  std::vector<std::string> want = {"ACC (_retail_, " + InstallFolderOf(PathToUtf8(file_)) + ")",
                                   "ACC (_retail_, " + InstallFolderOf(PathToUtf8(other)) + ")"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(titles, want);
  for (const TrayItem& account : items) {
    for (const TrayItem& backup : account.children) {
      // A menu item's key is a reference in the form the restore command reads. Here it has to
      // carry one of the two installation keys, since without one a click would be refused as
      // ambiguous.
      std::optional<BackupRef> ref = ParseBackupRef(backup.key);
      ASSERT_TRUE(ref) << backup.key;
      EXPECT_TRUE(ref->Key == mine || ref->Key == theirs) << backup.key;
    }
  }

  // Without the installation: refused, nothing written.
  EXPECT_EQ(restore("_retail_/ACC/" + name, false), 1);
  EXPECT_EQ(err_,
            "Account ACC (_retail_) has backups of more than one installation: name the "
            "installation too.\nName the backup as <flavor>/<account>/<installation key>/<backup "
            "name>, as -list-backups shows it.\n");
  EXPECT_EQ(testing::ReadAll(file_), "mine = 2");
  EXPECT_EQ(testing::ReadAll(other), "theirs = 2");
  // With it, as the list shows it: that installation's file alone.
  EXPECT_EQ(restore("_retail_/ACC/" + mine + "/" + name, false), 0) << err_;
  // The message names the installation because the reference did; a three-part reference gets
  // "(_retail_)" alone, as in the test before.
  EXPECT_EQ(out_, "Restored " + name + " for account ACC (_retail_, installation " + mine + ").\n");
  EXPECT_EQ(testing::ReadAll(file_), "mine = 1");
  EXPECT_EQ(testing::ReadAll(other), "theirs = 2");
}

// The restore submenu's own words in the player's language: an installation
// known only by its key or not at all, and each backup's size with the
// language's units and decimal mark.
TEST(BackupMenuTest, InstallationsAndSizesInTheCurrentLanguage) {
  // 20000 days after the epoch. The titles are compared from the dot before the size onwards, so
  // the date itself plays no part.
  const system_clock::time_point t = system_clock::time_point{} + hours(24 * 20000);
  auto backup = [&](uint64_t size) { return BackupInfo{"n", t, size, false}; };
  // 1000 bytes are shown as 1 KB though they are less than 1024. One and a half times 1024 * 1024
  // gives 1.5 MB, and exactly ten times gives 10.0, keeping its decimal.
  const std::vector<AccountBackups> accounts = {
      {"_retail_", "ACC", "0123abcd", "", {backup(1000), backup(1024 * 1024 + 1024 * 512)}},
      {"_retail_", "ACC", "", "", {backup(1024 * 1024 * 10)}},
  };
  struct Case {
    Lang lang;
    std::string byKey, unknown, small, large, larger;
  } cases[] = {
      {Lang::kEn, "ACC (_retail_, installation 0123abcd)", "ACC (_retail_, installation not known)",
       "1 KB", "1.5 MB", "10.0 MB"},
      {Lang::kDe, "ACC (_retail_, Installation 0123abcd)", "ACC (_retail_, Installation unbekannt)",
       "1 KB", "1,5 MB", "10,0 MB"},
      {Lang::kFr, "ACC (_retail_, installation 0123abcd)", "ACC (_retail_, installation inconnue)",
       "1 Ko", "1,5 Mo", "10,0 Mo"},
      {Lang::kRu, "ACC (_retail_, папка игры 0123abcd)", "ACC (_retail_, папка игры неизвестна)",
       "1 КБ", "1,5 МБ", "10,0 МБ"},
  };
  // The deleter runs at the end of the scope even though the pointer is null, so English comes
  // back for later tests also when an ASSERT leaves this one early.
  std::shared_ptr<void> english(nullptr, [](void*) { SetCurrentLanguage(Lang::kEn); });
  for (const Case& c : cases) {
    SetCurrentLanguage(c.lang);
    std::vector<TrayItem> items = BackupMenuItems(accounts, plusOne);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, c.byKey);
    EXPECT_EQ(items[1].title, c.unknown);
    ASSERT_EQ(items[0].children.size(), 2u);
    // The dot and blanks in front of the size keep "1 KB" from also matching a longer number such
    // as "11 KB".
    EXPECT_TRUE(items[0].children[0].title.ends_with(" \u00b7 " + c.small))
        << items[0].children[0].title;
    EXPECT_TRUE(items[0].children[1].title.ends_with(" \u00b7 " + c.large))
        << items[0].children[1].title;
    // at() throws on an empty list, which fails the test in place of a size check.
    EXPECT_TRUE(items[1].children.at(0).title.ends_with(" \u00b7 " + c.larger))
        << items[1].children[0].title;
  }
}

TEST(BackupRefTest, ThreePartsOrFourWithAnInstallationKey) {
  // Two accepted shapes, then the refused ones: a key in capitals, a key of seven digits instead
  // of eight, and references of five, two and one parts.
  struct Case {
    std::string text;
    std::optional<std::vector<std::string>> parts;
  } cases[] = {
      {"_retail_/ACC/n.lua.gz", std::vector<std::string>{"_retail_", "ACC", "", "n.lua.gz"}},
      {"_retail_/ACC/0123abcd/n.lua.gz",
       std::vector<std::string>{"_retail_", "ACC", "0123abcd", "n.lua.gz"}},
      {"_retail_/ACC/0123ABCD/n.lua.gz", std::nullopt},
      {"_retail_/ACC/0123abc/n.lua.gz", std::nullopt},
      {"_retail_/ACC/0123abcd/x/n.lua.gz", std::nullopt},
      {"_retail_/n.lua.gz", std::nullopt},
      {"n.lua.gz", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<BackupRef> ref = ParseBackupRef(c.text);
    // Stops on a mismatch, so that the expected parts are read below only where there are some.
    ASSERT_EQ(ref.has_value(), c.parts.has_value()) << c.text;
    if (!ref) continue;
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<std::string>{ref->Flavor, ref->Account, ref->Key, ref->Name}), *c.parts);
    // Writing the reference out again gives the same text, so an empty key must not leave an empty
    // part between two slashes.
    EXPECT_EQ(ref->Text(), c.text);
  }
}

}  // namespace
}  // namespace bv
