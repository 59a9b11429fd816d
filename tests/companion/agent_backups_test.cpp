// The agent keeps a copy of each SavedVariables file it read and converted,
// and leaves a file a restore wrote alone until the game rewrites it.
#include <algorithm>

#include "base/sha256.h"

#include "agent_fixture.h"
#include "backups/store.h"

namespace bv {
namespace {

class AgentBackupsTest : public AgentFixture {
 protected:
  BackupStore* Backups() override { return &store_; }

  // The backups of one account, newest first.
  std::vector<BackupInfo> Kept(const std::string& account) {
    auto all = store_.List();
    EXPECT_TRUE(all) << all.error().message();
    if (all) {
      for (const AccountBackups& a : *all) {
        if (a.Account == account) return a.Backups;
      }
    }
    return {};
  }
  int Uploads() {
    auto paths = RequestPaths();
    return static_cast<int>(std::count(paths.begin(), paths.end(), "/api/v1/sync"));
  }

  BackupStore store_{tmp_.path() / "data", clock_};
};

TEST_F(AgentBackupsTest, KeepsEachFileThatConvertsOnceAndNoneThatFails) {
  Pair();
  WriteSv("ACC", "BrisvaneDB = { gold = 1 }");
  WriteSv("BAD", "BrisvaneDB = { gold = ");  // cut short by a crash
  Pass();
  EXPECT_TRUE(Kept("ACC").empty()) << "a file is read only once it settles";
  Pass();
  EXPECT_EQ(Uploads(), 1);
  EXPECT_EQ(Kept("ACC").size(), 1u);
  EXPECT_TRUE(Kept("BAD").empty());

  // Read again (Sync now) with the same content: nothing new.
  Pass(/*forced=*/true);
  EXPECT_EQ(Kept("ACC").size(), 1u);

  WriteSv("ACC", "BrisvaneDB = { gold = 2 }", 60);
  Pass();
  Pass();
  EXPECT_EQ(Uploads(), 2);
  EXPECT_EQ(Kept("ACC").size(), 2u);
}

// A file of a megabyte and more is backed up on a thread of its own while
// its record is sent: both are done when the pass ends, also when the
// content was sent before and only the backup is new.
TEST_F(AgentBackupsTest, ALargeFileIsKeptBesideItsUpload) {
  Pair();
  std::string lua = "BrisvaneDB = {\n";
  for (int i = 0; lua.size() <= (size_t{1} << 20); ++i) {
    lua += "  [\"item" + std::to_string(i) + "\"] = " + std::to_string(i) + ",\n";
  }
  lua += "}\n";
  WriteSv("BIG", lua);
  Pass();
  Pass();
  EXPECT_EQ(Uploads(), 1);
  std::vector<BackupInfo> kept = Kept("BIG");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].Name.find(Sha256Hex(lua).substr(0, 12)), std::string::npos) << kept[0].Name;

  // The backups removed behind the program's back: the same content read
  // again (Sync now) is not sent, and is kept anew.
  std::filesystem::remove_all(tmp_.path() / "data");
  Pass(/*forced=*/true);
  EXPECT_EQ(Uploads(), 1);
  EXPECT_EQ(Kept("BIG").size(), 1u);
}

TEST_F(AgentBackupsTest, ARestoredFileIsNotSentUntilTheGameRewritesIt) {
  Pair();
  WriteSv("ACC", "BrisvaneDB = { gold = 1 }");
  Pass();
  Pass();
  const std::string first = Kept("ACC").at(0).Name;
  WriteSv("ACC", "BrisvaneDB = { gold = 2 }", 60);
  Pass();
  Pass();
  ASSERT_EQ(Uploads(), 2);

  ASSERT_FALSE(store_.Restore("_retail_", "ACC", "", first, [] { return false; }));
  Pass();
  Pass();
  Pass(/*forced=*/true);
  EXPECT_EQ(Uploads(), 2) << "the restored file went before the game loaded it";

  WriteSv("ACC", "BrisvaneDB = { gold = 3 }", 120);
  Pass();
  Pass();
  EXPECT_EQ(Uploads(), 3);
}

TEST_F(AgentBackupsTest, ABackupThatCannotBeWrittenNeverHoldsBackTheUploadAndIsLoggedOnce) {
  // A file where the backups folder should be: every backup fails.
  std::filesystem::create_directories(tmp_.path() / "data");
  std::ofstream(tmp_.path() / "data" / "backups") << "in the way";
  Pair();
  for (int version = 1; version <= 2; ++version) {
    WriteSv("ACC", "BrisvaneDB = { gold = " + std::to_string(version) + " }", 60 * version);
    Pass();
    Pass();
  }
  EXPECT_EQ(Uploads(), 2);
  auto log = Log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.starts_with("T backup "); }),
            1)
      << ::testing::PrintToString(log);
  EXPECT_EQ(agent_->GetStatus().LastError, "");
}

// Two installations with the same flavor and account (a native one and one
// in a Wine prefix): each keeps its own backups, a restore of one's backup
// writes that installation's file, and its hold holds that file alone.
class AgentTwoInstallationsBackupsTest : public AgentBackupsTest {
 protected:
  void SetUp() override {
    AgentBackupsTest::SetUp();
    other_ = PathToUtf8(tmp_.path() / "prefix" / "drive_c" / "World of Warcraft");
  }
  std::vector<std::string> Roots() override { return {root_, other_}; }
  std::filesystem::path OtherSv() {
    return PathFromUtf8(other_) / "_retail_" / "WTF" / "Account" / "SAME" / "SavedVariables" /
           "Brisvane.lua";
  }
  void WriteOtherSv(const std::string& lua, int stamp = 0) {
    std::filesystem::create_directories(OtherSv().parent_path());
    std::ofstream(OtherSv(), std::ios::binary) << lua;
    std::filesystem::last_write_time(OtherSv(), std::filesystem::file_time_type::clock::now() -
                                                    std::chrono::hours(1) +
                                                    std::chrono::seconds(stamp));
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string other_;
};

TEST_F(AgentTwoInstallationsBackupsTest, ARestoreWritesItsOwnInstallationAndHoldsOnlyIt) {
  Pair();
  WriteSv("SAME", "BrisvaneDB = { gold = 1 }");
  WriteOtherSv("BrisvaneDB = { gold = 100 }");
  Pass();
  Pass();
  ASSERT_EQ(Uploads(), 2);
  WriteSv("SAME", "BrisvaneDB = { gold = 2 }", 60);
  Pass();
  Pass();
  ASSERT_EQ(Uploads(), 3);
  Pass(/*forced=*/true);  // both read again: nothing new to keep

  // A's earlier backup, as the list shows it: in A's own folder, where B's
  // file read again added nothing.
  auto all = store_.List();
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 2u);
  std::string keyA, earlier;
  for (const AccountBackups& a : *all) {
    if (a.Source == PathToUtf8(SvPath("SAME"))) {
      ASSERT_EQ(a.Backups.size(), 2u);
      keyA = a.Key;
      earlier = a.Backups[1].Name;
    } else {
      EXPECT_EQ(a.Source, PathToUtf8(OtherSv()));
      EXPECT_EQ(a.Backups.size(), 1u);
    }
  }
  ASSERT_FALSE(keyA.empty());
  EXPECT_NE(earlier.find(Sha256Hex("BrisvaneDB = { gold = 1 }").substr(0, 12)), std::string::npos);
  ASSERT_FALSE(store_.Restore("_retail_", "SAME", keyA, earlier, [] { return false; }));
  EXPECT_EQ(Read(SvPath("SAME")), "BrisvaneDB = { gold = 1 }");
  EXPECT_EQ(Read(OtherSv()), "BrisvaneDB = { gold = 100 }");

  // The restored file waits for the game; the other installation's file
  // neither ends that hold nor is held itself.
  const int before = Uploads();
  Pass();
  Pass();
  Pass(/*forced=*/true);
  EXPECT_EQ(Uploads(), before) << "the restored file went before the game loaded it";
  WriteOtherSv("BrisvaneDB = { gold = 101 }", 60);
  Pass();
  Pass();
  EXPECT_EQ(Uploads(), before + 1);
  EXPECT_EQ(Read(SvPath("SAME")), "BrisvaneDB = { gold = 1 }");
}

}  // namespace
}  // namespace bv
