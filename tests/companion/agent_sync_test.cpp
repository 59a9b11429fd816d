// One pass of the sync cycle against the development service.
#include "companion/agent_fixture.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr char kDb[] = "BrisvaneDB = { characters = { a = 1, b = 2 } }\n";

class AgentSyncTest : public AgentFixture {};

TEST_F(AgentSyncTest, FileIsUploadedOnTheSecondPassThatSeesItUnchanged) {
  Pair();
  WriteSv("ACC", kDb);
  Pass();
  EXPECT_TRUE(RequestPaths().empty());
  Pass();
  EXPECT_EQ(RequestPaths(), std::vector<std::string>{"/api/v1/sync"});
  EXPECT_EQ(Log(), std::vector<std::string>{"T synced ACC (_retail_, 2 characters, 0 KB)"});
  Status s = agent_->GetStatus();
  EXPECT_EQ(s.LastSync, clock_.WallNow());
  ASSERT_TRUE(s.Result);
  EXPECT_EQ(s.Result->Characters, 2);
  EXPECT_EQ(s.Installs.size(), 1u);
  Pass();  // handled: nothing more
  EXPECT_EQ(RequestPaths().size(), 1u);
  // The hash is kept across restarts.
  auto saved = LoadConfig(tmp_.path() / "config");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)->UploadedHash(PathToUtf8(SvPath("ACC"))).size(), 64u);
}

TEST_F(AgentSyncTest, UnchangedContentAfterARestartSendsNothing) {
  Pair();
  WriteSv("ACC", kDb);
  Pass();
  Pass();
  ASSERT_EQ(RequestPaths().size(), 1u);
  // A new agent (a restart) over the same configuration and a rewritten but
  // identical file.
  agent_ = std::make_unique<Agent>(
      *cfg_, client_, "abc1234", [this] { return std::vector<std::string>{root_}; },
      Logger::Discard(), clock_);
  WriteSv("ACC", kDb, 5);
  Pass();
  Pass();
  EXPECT_EQ(RequestPaths().size(), 1u);
  EXPECT_EQ(agent_->GetStatus().LastSync, std::chrono::system_clock::time_point{});
}

TEST_F(AgentSyncTest, AFileThatKeepsChangingIsNeverReadUntilItSettles) {
  Pair();
  for (int i = 0; i < 4; ++i) {
    WriteSv("ACC", kDb, i);
    Pass();
  }
  EXPECT_TRUE(RequestPaths().empty());
  Pass();
  EXPECT_EQ(RequestPaths().size(), 1u);
}

TEST_F(AgentSyncTest, TwoAccountsNewestFirstEachWithItsLogLine) {
  Pair();
  WriteSv("OLDER", "BrisvaneDB = { characters = { 1 } }", 1);
  WriteSv("NEWER ÄCC %&", "BrisvaneDB = { characters = { 1, 2, 3 } }", 2);
  Pass();
  Pass();
  EXPECT_EQ(Log(), (std::vector<std::string>{"T synced NEWER ÄCC %& (_retail_, 3 characters, 0 KB)",
                                             "T synced OLDER (_retail_, 1 characters, 0 KB)"}));
}

TEST_F(AgentSyncTest, FailureHoldsUnforcedPassesForAMinute) {
  Pair();
  WriteSv("A", "BrisvaneDB = ", 1);  // newest: not valid Lua
  WriteSv("B", kDb, 0);
  Pass();
  Pass();
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_TRUE(Log()[0].starts_with("T sync " + PathToUtf8(SvPath("A")) + ": ")) << Log()[0];
  EXPECT_FALSE(agent_->GetStatus().LastError.empty());
  EXPECT_TRUE(RequestPaths().empty());  // the pass ended before B

  clock_.Advance(59s);
  Pass();
  EXPECT_EQ(Log().size(), 1u);  // held back: no attempt at all
  clock_.Advance(1s);
  WriteSv("A", kDb, 1);  // mended, but changed: settles first
  Pass();
  Pass();
  EXPECT_EQ(RequestPaths().size(), 2u);
  EXPECT_EQ(agent_->GetStatus().LastError, "");
}

TEST_F(AgentSyncTest, ServiceFailuresAreShownAndRetried) {
  Pair();
  WriteSv("ACC", kDb);
  ASSERT_FALSE(
      dev_.Next(R"({"path": "/api/v1/sync", "status": 500, "body": "{\"error\": \"busy\"}"})"));
  Pass();
  Pass();
  EXPECT_EQ(agent_->GetStatus().LastError, "server returned 500 busy");
  EXPECT_EQ(cfg_->UploadedHash(PathToUtf8(SvPath("ACC"))), "");
  clock_.Advance(61s);
  Pass();
  EXPECT_EQ(RequestPaths().size(), 2u);
  EXPECT_EQ(agent_->GetStatus().LastError, "");
}

TEST_F(AgentSyncTest, RejectedTokenUnpairsAndStopsThePass) {
  Pair();
  WriteSv("A", kDb, 1);
  WriteSv("B", kDb, 0);
  ASSERT_FALSE(dev_.Next(R"({"path": "/api/v1/sync", "status": 401, "body": "{}"})"));
  Pass();
  Pass();
  EXPECT_EQ(RequestPaths().size(), 1u);
  Status s = agent_->GetStatus();
  EXPECT_FALSE(s.Paired);
  EXPECT_EQ(s.LastError, "this PC is no longer connected to your account");
  EXPECT_EQ(cfg_->DeviceToken(), "");
  EXPECT_EQ(Log(), std::vector<std::string>{
                       "T device token rejected: this PC is no longer connected to your account"});
  clock_.Advance(61s);  // no hold was set, but without a token nothing is read
  Pass(true);
  EXPECT_EQ(RequestPaths().size(), 1u);
}

TEST_F(AgentSyncTest, SyncNowSendsEverythingAgainEvenDuringTheHold) {
  Pair();
  WriteSv("ACC", kDb);
  Pass();
  Pass();
  ASSERT_FALSE(dev_.Next(R"({"path": "/api/v1/sync", "status": 503, "body": "{}"})"));
  WriteSv("ACC", "BrisvaneDB = {}", 3);
  Pass();
  Pass();  // fails: hold for a minute
  ASSERT_EQ(RequestPaths().size(), 2u);
  agent_->SyncNow();
  Pass(true);
  EXPECT_EQ(RequestPaths().size(), 3u);
  agent_->SyncNow();
  Pass(true);  // unchanged content is sent again too
  EXPECT_EQ(RequestPaths().size(), 4u);
}

TEST_F(AgentSyncTest, UnpairedPassesOnlyReportInstallations) {
  WriteSv("ACC", kDb);
  Pass();
  Pass(true);
  EXPECT_TRUE(RequestPaths().empty());
  EXPECT_EQ(agent_->GetStatus().Installs.size(), 1u);
}

TEST_F(AgentSyncTest, SizeInTheLogCountsUncompressedKilobytes) {
  Pair();
  // Pad the database so the record is just over 2 KiB.
  WriteSv("ACC", "BrisvaneDB = { pad = \"" + std::string(2100, 'x') + "\" }");
  Pass();
  Pass();
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0], "T synced ACC (_retail_, 0 characters, 2 KB)");
}

}  // namespace
}  // namespace bv
