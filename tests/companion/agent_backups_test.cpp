// The agent keeps a copy of each SavedVariables file it read and converted,
// and leaves a file a restore wrote alone until the game rewrites it.
#include <algorithm>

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

  ASSERT_FALSE(store_.Restore("_retail_", "ACC", first, [] { return false; }));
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

}  // namespace
}  // namespace bv
