#include "backups/store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "backups/backup_name.h"
#include "base/gzip.h"
#include "base/path_text.h"
#include "base/sha256.h"
#include "base/str_cat.h"
#include "platform/file_query.h"
#include "support/disk_faults.h"
#include "support/file_helpers.h"
#include "support/fixed_zone.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using testing::ReadAll;
using testing::WriteAll;

LocalTime utc(system_clock::time_point t) { return testing::InZone(t, hours(0)); }

// Content that does not compress: its backup is larger than the disk faults'
// file size limit.
std::string noise(int seed, size_t size) {
  std::string out;
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out.push_back(static_cast<char>(x));
  }
  return out;
}

// Every file under dir with its content, by path relative to dir.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) out[PathToUtf8(it->path().lexically_relative(dir))] = ReadAll(*it);
  }
  return out;
}

std::string sigOf(const fs::path& file) {
  std::optional<FileInfo> info = StatFollow(file);
  if (!info) return "";
  return std::to_string(info->mod_ns) + ":" + std::to_string(info->size);
}

class BackupStoreTest : public ::testing::Test {
 protected:
  BackupStoreTest()
      : data_(tmp_.path() / "data"),
        svDir_(tmp_.path() / "Game" / "_retail_" / "WTF" / "Account" / "ACC" / "SavedVariables"),
        file_(svDir_ / "Brisvane.lua"),
        accountDir_(data_ / "backups" / "_retail_" / "ACC" / InstallKey(PathToUtf8(file_))),
        store_(data_, clock_, {.KeepNewest = 10, .KeepDays = 14, .CapBytes = 1 << 20}, utc) {
    fs::create_directories(svDir_);
  }

  // A Keep of content as the agent makes it, seconds after the fake clock's
  // start.
  Error keep(const std::string& content, int secondsLater, const std::string& account = "ACC") {
    const int64_t ns =
        duration_cast<nanoseconds>((clock_.WallNow() + seconds(secondsLater)).time_since_epoch())
            .count();
    return store_.Keep(
        {"_retail_", account, PathToUtf8(file_), ns + 123456789, Sha256Hex(content), content});
  }

  std::vector<BackupInfo> backups() {
    Result<std::vector<AccountBackups>> all = store_.List();
    EXPECT_TRUE(all) << all.error().message();
    for (const AccountBackups& a : *all) {
      if (a.Flavor == "_retail_" && a.Account == "ACC") return a.Backups;
    }
    return {};
  }

  std::string contentOf(const std::string& name) {
    Result<std::string> back = GzipDecompress(ReadAll(accountDir_ / name), 1 << 24);
    EXPECT_TRUE(back) << name;
    return back.value_or("");
  }

  testing::TempDir tmp_;
  FakeClock clock_;
  fs::path data_, svDir_, file_, accountDir_;
  BackupStore store_;
};

TEST_F(BackupStoreTest, KeepListsAndDedupes) {
  ASSERT_FALSE(keep("one = 1", 0));
  ASSERT_FALSE(keep("one = 1", 5));  // the same content again adds nothing
  ASSERT_FALSE(keep("two = 2", 10));
  Result<std::vector<AccountBackups>> all = store_.List();
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 1u);
  const AccountBackups& a = (*all)[0];
  EXPECT_EQ(a.Flavor, "_retail_");
  EXPECT_EQ(a.Account, "ACC");
  EXPECT_EQ(a.Source, PathToUtf8(file_));
  ASSERT_EQ(a.Backups.size(), 2u);
  // Newest first, named by the file's time (UTC, seconds) and hash.
  EXPECT_EQ(a.Backups[0].Name,
            StrCat({"2026-01-01T00-00-10Z-", Sha256Hex("two = 2").substr(0, 12), ".lua.gz"}));
  EXPECT_EQ(a.Backups[0].ModTime, clock_.WallNow() + seconds(10));
  EXPECT_EQ(a.Backups[0].Size, fs::file_size(accountDir_ / a.Backups[0].Name));
  EXPECT_FALSE(a.Backups[0].Replaced);
  EXPECT_EQ(contentOf(a.Backups[0].Name), "two = 2");
  EXPECT_EQ(contentOf(a.Backups[1].Name), "one = 1");
  // Compressed at the fastest level (the gzip header's extra flags say 4):
  // a backup is read back only on a restore.
  EXPECT_EQ(ReadAll(accountDir_ / a.Backups[0].Name).at(8), '\x04');
  // Equal to an older backup but not to the newest: kept again.
  ASSERT_FALSE(keep("one = 1", 20));
  EXPECT_EQ(backups().size(), 3u);
}

// The list is kept while no folder of the store changes; a backup another
// process adds or removes shows at the next List all the same.
TEST_F(BackupStoreTest, AKeptListMissesNoChangeOfAnotherProcess) {
  int looks = 0, listed = 0;
  BackupStore menu(
      data_, clock_, {}, utc,
      {.now =
           [&] {  // each look ten seconds on: every listing settles at the next
             auto step = seconds(10) * ++looks;
             return FolderListings::Times{steady_clock::now() + step, system_clock::now() + step};
           },
       .list =
           [&](const fs::path& dir) {
             ++listed;
             return ListDir(dir);
           }});
  auto accounts = [&] {
    std::map<std::string, size_t> out;
    Result<std::vector<AccountBackups>> all = menu.List();
    EXPECT_TRUE(all) << all.error().message();
    for (const AccountBackups& a : all.value_or(std::vector<AccountBackups>{}))
      out[a.Account] = a.Backups.size();
    return out;
  };
  auto settle = [&](const std::map<std::string, size_t>& want) {
    EXPECT_EQ(accounts(), want);
    EXPECT_EQ(accounts(), want);
    const int before = listed;
    EXPECT_EQ(accounts(), want);
    EXPECT_EQ(listed, before) << "the list was made again";
    std::this_thread::sleep_for(milliseconds(30));  // the next change falls in a later tick
  };
  ASSERT_FALSE(keep("one = 1", 0));
  settle({{"ACC", 1}});

  ASSERT_FALSE(keep("two = 2", 10));  // another backup of the account
  EXPECT_EQ(accounts(), (std::map<std::string, size_t>{{"ACC", 2}}));
  settle({{"ACC", 2}});

  ASSERT_FALSE(keep("other = 1", 20, "OTHER"));  // a new account
  EXPECT_EQ(accounts(), (std::map<std::string, size_t>{{"ACC", 2}, {"OTHER", 1}}));
  settle({{"ACC", 2}, {"OTHER", 1}});

  fs::remove(accountDir_ / backups()[0].Name);  // one removed by hand
  EXPECT_EQ(accounts(), (std::map<std::string, size_t>{{"ACC", 1}, {"OTHER", 1}}));
}

TEST_F(BackupStoreTest, KeepPrunesClearsLeftoversAndLeavesForeignFilesAlone) {
  fs::create_directories(accountDir_);
  const std::vector<std::string> foreign = {"notes.txt", "2026-13-01T00-00-00Z-0123456789ab.lua.gz",
                                            "2026-01-01T00-00-00Z-0123456789AB.lua.gz",
                                            "2025-01-01T00-00-00Z-0123456789ab.lua"};
  for (const std::string& name : foreign) WriteAll(accountDir_ / name, "mine");
  // What killed writes left: an old temporary backup goes at the first Keep;
  // a young one (a write under way) and one of a file not ours stay.
  const std::string backupTemp = ".bv-2026-01-01T00-00-00Z-0123456789ab.lua.gz-abcdefghij12.tmp";
  const std::string youngTemp = ".bv-source-abcdefghij12.tmp";
  const std::string foreignTemp = ".bv-notes.txt-abcdefghij12.tmp";
  for (const std::string& name : {backupTemp, youngTemp, foreignTemp}) {
    WriteAll(accountDir_ / name, "part");
  }
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(accountDir_ / backupTemp, hourAgo);
  fs::last_write_time(accountDir_ / foreignTemp, hourAgo);
  // Another account, older than everything: its only backup stays.
  ASSERT_FALSE(keep("other", -86400 * 30, "OTHER"));
  for (int i = 0; i < 13; ++i) ASSERT_FALSE(keep(StrCat({"v", std::to_string(i)}), i));
  std::vector<BackupInfo> left = backups();
  ASSERT_EQ(left.size(), 10u);  // all of today: the ten newest
  EXPECT_EQ(contentOf(left.front().Name), "v12");
  EXPECT_EQ(contentOf(left.back().Name), "v3");
  for (const std::string& name : foreign) EXPECT_EQ(ReadAll(accountDir_ / name), "mine") << name;
  EXPECT_FALSE(fs::exists(accountDir_ / backupTemp));
  EXPECT_TRUE(fs::exists(accountDir_ / youngTemp));
  EXPECT_TRUE(fs::exists(accountDir_ / foreignTemp));
  Result<std::vector<AccountBackups>> all = store_.List();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].Account, "ACC");
  EXPECT_EQ((*all)[1].Account, "OTHER");
  EXPECT_EQ((*all)[1].Backups.size(), 1u);
}

TEST_F(BackupStoreTest, UnsafeNamesAreRefused) {
  const std::vector<std::string> unsafe = {
      "", ".", "..", "a/b", "a\\b", "C:", "../x", std::string("a\0b", 3), "a\nb"};
  for (const std::string& bad : unsafe) {
    EXPECT_TRUE(store_.Keep({bad, "ACC", PathToUtf8(file_), 0, Sha256Hex("x"), "x"})) << bad;
    EXPECT_TRUE(store_.Keep({"_retail_", bad, PathToUtf8(file_), 0, Sha256Hex("x"), "x"})) << bad;
    EXPECT_TRUE(
        store_.Restore("_retail_", bad, "", "2026-01-01T00-00-00Z-0123456789ab.lua.gz", {}));
    EXPECT_FALSE(store_.Held(bad, "ACC", PathToUtf8(file_), "1:1"));
  }
  EXPECT_TRUE(store_.Keep({"_retail_", "ACC", PathToUtf8(file_), 0, "not a hash", "x"}));
  EXPECT_FALSE(fs::exists(data_));
}

TEST_F(BackupStoreTest, RestoreReplacesTheFileAndKeepsTheReplacedOne) {
  ASSERT_FALSE(keep("good = true", 0));
  const std::string good = backups()[0].Name;
  WriteAll(file_, "good = tr");  // cut short by a crash
  const std::string cutSig = sigOf(file_);
  int asked = 0;
  ASSERT_FALSE(store_.Restore("_retail_", "ACC", "", good, [&] {
    ++asked;
    return false;
  }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadAll(file_), "good = true");
  EXPECT_EQ(testing::EntriesStartingWith(svDir_, ".bv-"), std::vector<std::string>{});
  std::vector<BackupInfo> after = backups();
  ASSERT_EQ(after.size(), 2u);
  const BackupInfo& replaced = after[0].Replaced ? after[0] : after[1];
  ASSERT_TRUE(replaced.Replaced);
  EXPECT_TRUE(replaced.Name.ends_with(
      StrCat({"-", Sha256Hex("good = tr").substr(0, 12), "-replaced.lua.gz"})))
      << replaced.Name;
  EXPECT_EQ(contentOf(replaced.Name), "good = tr");

  // The restored file is held until it changes; then the hold is gone for good.
  const std::string restoredSig = sigOf(file_);
  EXPECT_TRUE(store_.Held("_retail_", "ACC", PathToUtf8(file_), restoredSig));
  EXPECT_TRUE(store_.Held("_retail_", "ACC", PathToUtf8(file_), restoredSig));
  EXPECT_FALSE(store_.Held("_retail_", "OTHER", PathToUtf8(file_), restoredSig));
  // A signature read before the restore does not end the hold while the file
  // on disk is still the restored one; the game's rewrite ends it for good.
  EXPECT_TRUE(store_.Held("_retail_", "ACC", PathToUtf8(file_), cutSig));
  WriteAll(file_, "good = true, more = 1");
  EXPECT_FALSE(store_.Held("_retail_", "ACC", PathToUtf8(file_), sigOf(file_)));
  EXPECT_FALSE(store_.Held("_retail_", "ACC", PathToUtf8(file_), restoredSig));
  EXPECT_FALSE(fs::exists(accountDir_ / "hold"));

  // A file that is gone is simply written.
  fs::remove(file_);
  ASSERT_FALSE(store_.Restore("_retail_", "ACC", "", good, {}));
  EXPECT_EQ(ReadAll(file_), "good = true");
  EXPECT_EQ(backups().size(), 2u);
}

// Two installations (a native one and one in a Wine prefix, or two game
// folders) with the same flavor and account: each keeps its own backups, and
// a restore of one's backup writes that installation's file alone.
TEST_F(BackupStoreTest, TwoInstallationsOfOneAccountKeepAndRestoreApart) {
  const fs::path fileA = tmp_.path() / "A" / "World of Warcraft" / "_retail_" / "WTF" / "Account" /
                         "SAME" / "SavedVariables" / "Brisvane.lua";
  const fs::path fileB = tmp_.path() / "B" / "World of Warcraft" / "_retail_" / "WTF" / "Account" /
                         "SAME" / "SavedVariables" / "Brisvane.lua";
  fs::create_directories(fileA.parent_path());
  fs::create_directories(fileB.parent_path());
  auto keepOf = [&](const fs::path& file, const std::string& content, int secondsLater) {
    WriteAll(file, content);
    const int64_t ns =
        duration_cast<nanoseconds>((clock_.WallNow() + seconds(secondsLater)).time_since_epoch())
            .count();
    return store_.Keep({"_retail_", "SAME", PathToUtf8(file), ns, Sha256Hex(content), content});
  };
  // Both files go up; then A changes; then B is read again (a forced pass).
  ASSERT_FALSE(keepOf(fileA, "a = 1", 0));
  ASSERT_FALSE(keepOf(fileB, "b = 1", 10));
  ASSERT_FALSE(keepOf(fileA, "a = 2", 20));
  ASSERT_FALSE(keepOf(fileB, "b = 1", 30));

  // A's earlier backup, as the list shows it.
  Result<std::vector<AccountBackups>> all = store_.List();
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 2u);
  const AccountBackups* a = nullptr;
  const AccountBackups* b = nullptr;
  for (const AccountBackups& entry : *all) {
    EXPECT_EQ(entry.Flavor, "_retail_");
    EXPECT_EQ(entry.Account, "SAME");
    if (entry.Source == PathToUtf8(fileA)) a = &entry;
    if (entry.Source == PathToUtf8(fileB)) b = &entry;
  }
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Key, InstallKey(PathToUtf8(fileA)));
  EXPECT_EQ(b->Key, InstallKey(PathToUtf8(fileB)));
  EXPECT_NE(a->Key, b->Key);
  ASSERT_EQ(a->Backups.size(), 2u);
  EXPECT_EQ(b->Backups.size(), 1u) << "B read again is no new backup of B";
  const std::string earlierA = a->Backups[1].Name;
  EXPECT_EQ(earlierA,
            MakeBackupName(duration_cast<nanoseconds>(clock_.WallNow().time_since_epoch()).count(),
                           Sha256Hex("a = 1"), false)
                .Text());
  const std::string keyA = a->Key;

  // Without the installation, the account is ambiguous: nothing is touched.
  const auto before = snapshot(tmp_.path());
  Error err = store_.Restore("_retail_", "SAME", "", earlierA, {});
  EXPECT_TRUE(Is(err, errSeveralInstallations)) << err.message();
  EXPECT_EQ(err.message(),
            "Account SAME (_retail_) has backups of more than one installation: name the "
            "installation too.");
  EXPECT_EQ(snapshot(tmp_.path()), before);
  // Nor is B's folder a place to find A's backup.
  err = store_.Restore("_retail_", "SAME", b->Key, earlierA, {});
  EXPECT_TRUE(err.message().starts_with("There is no backup")) << err.message();
  EXPECT_EQ(snapshot(tmp_.path()), before);

  ASSERT_FALSE(store_.Restore("_retail_", "SAME", keyA, earlierA, {}));
  EXPECT_EQ(ReadAll(fileA), "a = 1") << "A's backup was not written into A's file";
  EXPECT_EQ(ReadAll(fileB), "b = 1") << "A's backup was written over B's file";
  // The replaced file is a backup of A; the hold is A's alone, and B's file
  // does not end it.
  all = store_.List();
  ASSERT_TRUE(all);
  for (const AccountBackups& entry : *all) {
    EXPECT_EQ(entry.Backups.size(), entry.Key == keyA ? 3u : 1u) << entry.Key;
  }
  EXPECT_FALSE(store_.Held("_retail_", "SAME", PathToUtf8(fileB), sigOf(fileB)));
  EXPECT_TRUE(store_.Held("_retail_", "SAME", PathToUtf8(fileA), sigOf(fileA)));
}

// The key of an installation is the same on every run and for every account
// of it, and tells installations apart.
TEST(InstallKeyTest, StableAndPerInstallation) {
  const fs::path game = fs::path("games") / "World of Warcraft";
  auto file = [](const fs::path& install, const std::string& account) {
    return PathToUtf8(install / "_retail_" / "WTF" / "Account" / account / "SavedVariables" /
                      "Brisvane.lua");
  };
  const fs::path root = fs::temp_directory_path() / game;
  EXPECT_EQ(InstallFolderOf(file(root, "A")), PathToUtf8(root));
  EXPECT_EQ(InstallKey(file(root, "A")), Sha256Hex(PathToUtf8(root)).substr(0, 8));
  EXPECT_EQ(InstallKey(file(root, "A")), InstallKey(file(root, "B")));
  EXPECT_NE(InstallKey(file(root, "A")), InstallKey(file(root / "other", "A")));
  EXPECT_TRUE(IsInstallKey(InstallKey(file(root, "A"))));
  // Fixed for a fixed text: the folder names on disk never change.
  EXPECT_EQ(
      InstallKey("/games/World of Warcraft/_retail_/WTF/Account/A/SavedVariables/Brisvane.lua"),
      Sha256Hex("/games/World of Warcraft").substr(0, 8));
#ifdef _WIN32
  // Either separator, as the path spells it.
  EXPECT_EQ(
      InstallFolderOf("C:\\Games\\WoW\\_retail_\\WTF\\Account\\A\\SavedVariables\\Brisvane.lua"),
      "C:\\Games\\WoW");
  EXPECT_EQ(
      InstallFolderOf("Z:/home/p/.wine/drive_c/WoW\\_retail_\\WTF\\Account\\A\\SavedVariables\\"
                      "Brisvane.lua"),
      "Z:/home/p/.wine/drive_c/WoW");
#endif
  EXPECT_EQ(InstallFolderOf(""), "");
  for (const char* bad : {"", "0123456", "0123456789", "0123456G", "ABCDEF01"}) {
    EXPECT_FALSE(IsInstallKey(bad)) << bad;
  }
}

// A backups folder of an earlier version (one folder per flavor and account)
// is moved into the folder of the installation its `source` names at the
// first use; one whose installation is not known is listed where it is.
TEST_F(BackupStoreTest, AnOldFolderIsMovedAtFirstUse) {
  const fs::path old = data_ / "backups" / "_retail_" / "ACC";
  fs::create_directories(old);
  const std::string earlier = "good = true";
  const std::string name = MakeBackupName(0, Sha256Hex(earlier), false).Text();
  WriteAll(old / name, *GzipCompress(earlier));
  WriteAll(old / "source", PathToUtf8(file_));
  WriteAll(old / "notes.txt", "mine");
  WriteAll(file_, "now = 1");
  WriteAll(old / "hold", sigOf(file_));
  // An account folder without `source`: its installation is not known.
  const fs::path unknown = data_ / "backups" / "_retail_" / "LOST";
  fs::create_directories(unknown);
  WriteAll(unknown / name, *GzipCompress(earlier));

  Result<std::vector<AccountBackups>> all = store_.List();
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].Account, "ACC");
  EXPECT_EQ((*all)[0].Key, InstallKey(PathToUtf8(file_)));
  EXPECT_EQ((*all)[0].Source, PathToUtf8(file_));
  ASSERT_EQ((*all)[0].Backups.size(), 1u);
  EXPECT_EQ((*all)[0].Backups[0].Name, name);
  EXPECT_EQ((*all)[1].Account, "LOST");
  EXPECT_EQ((*all)[1].Key, "");
  EXPECT_EQ((*all)[1].Source, "");

  EXPECT_EQ(contentOf(name), earlier);
  EXPECT_EQ(ReadAll(accountDir_ / "source"), PathToUtf8(file_));
  EXPECT_EQ(ReadAll(accountDir_ / "hold"), sigOf(file_));
  EXPECT_FALSE(fs::exists(old / name));
  EXPECT_FALSE(fs::exists(old / "source"));
  EXPECT_FALSE(fs::exists(old / "hold"));
  EXPECT_EQ(ReadAll(old / "notes.txt"), "mine");  // not ours: left alone
  EXPECT_TRUE(fs::exists(unknown / name));

  // The moved hold still holds the file; the moved backup restores by the
  // old reference (no installation named).
  EXPECT_TRUE(store_.Held("_retail_", "ACC", PathToUtf8(file_), sigOf(file_)));
  ASSERT_FALSE(store_.Restore("_retail_", "ACC", "", name, {}));
  EXPECT_EQ(ReadAll(file_), earlier);
  Error err = store_.Restore("_retail_", "LOST", "", name, {});
  EXPECT_TRUE(err.message().starts_with("The location of the SavedVariables file"))
      << err.message();
}

// Another process (an older copy, or a second store) that finds the folder
// half moved finishes the move without losing or doubling a backup.
TEST_F(BackupStoreTest, AHalfMovedOldFolderIsFinished) {
  const fs::path old = data_ / "backups" / "_retail_" / "ACC";
  fs::create_directories(accountDir_);
  const std::string one = MakeBackupName(0, Sha256Hex("one"), false).Text();
  const std::string two = MakeBackupName(int64_t{10} * 1000000000, Sha256Hex("two"), false).Text();
  WriteAll(old / one, *GzipCompress("one"));
  WriteAll(old / two, *GzipCompress("two"));
  WriteAll(old / "source", PathToUtf8(file_));
  WriteAll(accountDir_ / one, *GzipCompress("one"));  // moved already
  WriteAll(accountDir_ / "source", PathToUtf8(file_));
  std::vector<BackupInfo> list = backups();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, two);
  EXPECT_EQ(list[1].Name, one);
  for (const std::string& gone : {one, two, std::string("source")}) {
    EXPECT_FALSE(fs::exists(old / gone)) << gone;
  }
  EXPECT_EQ(contentOf(two), "two");
}

TEST_F(BackupStoreTest, RefusalsLeaveEverythingAsItWas) {
  ASSERT_FALSE(keep("good = true", 0));
  const std::string good = backups()[0].Name;
  // A backup whose stream is damaged, and one whose content is not the one
  // its name promises.
  ASSERT_FALSE(keep("second = 2", 10));
  const std::string damaged = backups()[0].Name;
  std::string gz = ReadAll(accountDir_ / damaged);
  gz[gz.size() / 2] ^= 0x10;
  WriteAll(accountDir_ / damaged, gz);
  const std::string swapped =
      StrCat({"2026-01-01T00-00-05Z-", Sha256Hex("x").substr(0, 12), ".lua.gz"});
  WriteAll(accountDir_ / swapped, *GzipCompress("not x"));
  WriteAll(file_, "current = 1");

  struct Case {
    const char* what;
    std::string name;
    bool gameRunning;
    std::string wantStart;
  } cases[] = {
      {"game running", good, true, "The game is running: close it before restoring a backup."},
      {"damaged stream", damaged, false, "The backup " + damaged + " is damaged"},
      {"content not the named one", swapped, false, "The backup " + swapped + " is damaged"},
      {"no such backup", "2020-01-01T00-00-00Z-0123456789ab.lua.gz", false, "There is no backup"},
      {"not a backup name", "notes.txt", false, "\"notes.txt\" is not the name of a backup"},
      {"a path for a name", "../ACC/" + good, false, "\"../ACC/"},
  };
  for (const Case& c : cases) {
    const auto before = snapshot(tmp_.path());
    Error err = store_.Restore("_retail_", "ACC", "", c.name, [&] { return c.gameRunning; });
    EXPECT_TRUE(err.message().starts_with(c.wantStart)) << c.what << ": " << err.message();
    EXPECT_EQ(snapshot(tmp_.path()), before) << c.what;
  }
  EXPECT_TRUE(Is(store_.Restore("_retail_", "ACC", "", good, [] { return true; }), errGameRunning));

  // The recorded location must be the account's own file.
  for (const std::string& source :
       {PathToUtf8(tmp_.path() / "elsewhere" / "Brisvane.lua"),
        PathToUtf8(tmp_.path() / "Game" / "_retail_" / "WTF" / "Account" / "OTHER" /
                   "SavedVariables" / "Brisvane.lua"),
        PathToUtf8(svDir_ / ".." / "SavedVariables" / "Brisvane.lua"),
        PathToUtf8(file_.lexically_relative(tmp_.path())), std::string()}) {
    WriteAll(accountDir_ / "source", source);
    const auto before = snapshot(tmp_.path());
    Error err = store_.Restore("_retail_", "ACC", "", good, {});
    EXPECT_TRUE(err.message().starts_with("The location of the SavedVariables file"))
        << source << ": " << err.message();
    EXPECT_EQ(snapshot(tmp_.path()), before) << source;
  }
}

TEST_F(BackupStoreTest, FailingWritesLeaveNothingHalfWritten) {
  ASSERT_FALSE(keep(noise(1, 4096), 0));
  const std::string first = backups()[0].Name;
  WriteAll(file_, noise(2, 4096));
  int applied = 0;
  for (const testing::DiskFault& fault : testing::DiskFaults()) {
    SCOPED_TRACE(fault.name);
    // Keeping a new copy: the account's folder refuses it (a file held open
    // is no obstacle to a new one).
    if (fault.step != "rename ") {
      const auto before = snapshot(tmp_.path());
      std::shared_ptr<void> on = fault.apply(accountDir_ / first);
      if (!on) continue;
      EXPECT_TRUE(keep(noise(3, 4096), 20));
      on.reset();
      EXPECT_EQ(snapshot(tmp_.path()), before);
    }
    // Restoring: the game's file cannot be replaced.
    std::shared_ptr<void> on = fault.apply(file_);
    if (!on) continue;
    ++applied;
    EXPECT_TRUE(store_.Restore("_retail_", "ACC", "", first, {}));
    on.reset();
    EXPECT_EQ(ReadAll(file_), noise(2, 4096));
    EXPECT_EQ(testing::EntriesStartingWith(svDir_, ".bv-"), std::vector<std::string>{});
    EXPECT_EQ(testing::EntriesStartingWith(accountDir_, ".bv-"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(accountDir_ / "hold"));
  }
  if (applied == 0) GTEST_SKIP() << "no disk faults on this system";
}

}  // namespace
}  // namespace bv
