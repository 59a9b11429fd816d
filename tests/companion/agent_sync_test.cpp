// One pass of the sync cycle against the development service.
#include <thread>

#include "companion/agent_fixture.h"
#include "support/file_lock.h"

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

// The token is unprotected once and kept: every change of the stored token
// (pairing again, a token the service then rejects, pairing once more) is
// what the next upload carries.
TEST_F(AgentSyncTest, EachUploadCarriesTheTokenStoredNow) {
  auto authorizations = [&] {
    std::vector<std::string> out;
    auto seen = dev_.Requests();
    EXPECT_TRUE(seen) << seen.error().message();
    if (!seen) return out;
    for (const Json& r : *seen) {
      std::vector<std::string> v = testing::HeaderValues(r, "Authorization");
      out.push_back(v.empty() ? "" : v[0]);
    }
    return out;
  };
  const std::string good = std::string("Bearer ") + testing::kGoodToken;
  Pair();
  WriteSv("ACC", kDb, 1);
  Pass();
  Pass();
  ASSERT_EQ(authorizations(), std::vector<std::string>{good});

  ASSERT_FALSE(cfg_->SetDeviceToken("another-token"));
  WriteSv("ACC", "BrisvaneDB = { characters = { a = 1 } }\n", 2);
  Pass();
  Pass();
  EXPECT_EQ(authorizations(), (std::vector<std::string>{good, "Bearer another-token"}));
  EXPECT_EQ(cfg_->DeviceToken(), "");  // refused by the service: forgotten

  Pair();
  WriteSv("ACC", "BrisvaneDB = { characters = { b = 1 } }\n", 3);
  Pass();
  Pass();
  EXPECT_EQ(authorizations(), (std::vector<std::string>{good, "Bearer another-token", good}));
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
      Logger::Discard(), Agent::Facilities{.clock = clock_});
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

TEST_F(AgentSyncTest, ABadFileHoldsBackOnlyItselfUntilItChanges) {
  Pair();
  const std::string truncated = "BrisvaneDB = { characters = { a = 1, b = 2, c = 3, d";
  WriteSv("A", truncated, 3);  // newest: cut short, as a crash can leave it
  WriteSv("B", "local t = {1} for i = 1, 40 do t = {t, t} end BrisvaneDB = t", 2);
  WriteSv("C", kDb, 1);
  WriteSv("D", kDb, 0, "_classic_");
  Pass();
  Pass();
  // The others of both installations went up in the same pass.
  EXPECT_EQ(RequestPaths().size(), 2u);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "T synced D (_classic_, 2 characters, 0 KB)");
  EXPECT_TRUE(log[1].starts_with("T sync " + PathToUtf8(SvPath("A")) + ": ")) << log[1];
  EXPECT_NE(log[2].find("BrisvaneDB is too large to send"), std::string::npos) << log[2];
  EXPECT_EQ(log[3], "T synced C (_retail_, 2 characters, 0 KB)");
  // A fault found in the pass stays on display after the uploads.
  EXPECT_EQ("T sync " + PathToUtf8(SvPath("B")) + ": " + agent_->GetStatus().LastError, log[2]);

  // Not read again while its signature stands: a readable file of the same
  // size and time is not noticed, and no further line is logged.
  std::string mended = "BrisvaneDB = { characters = { a = 1 } }";
  mended.resize(truncated.size(), ' ');
  auto time = std::filesystem::last_write_time(SvPath("A"));
  WriteSv("A", mended);
  std::filesystem::last_write_time(SvPath("A"), time);
  clock_.Advance(61s);
  Pass();
  Pass();
  EXPECT_EQ(RequestPaths().size(), 2u);
  EXPECT_EQ(Log().size(), 4u);

  WriteSv("A", mended, 4);  // changed: read once it settles
  Pass();
  Pass();
  EXPECT_EQ(RequestPaths().size(), 3u);
}

TEST_F(AgentSyncTest, ALockedFileIsUploadedOnceItCanBeRead) {
  Pair();
  WriteSv("A", kDb, 1);
  WriteSv("B", kDb, 0);
  std::shared_ptr<void> lock = testing::HoldExclusively(SvPath("A"));
  if (!lock) GTEST_SKIP() << "no file locks that keep readers out on this system";
  Pass();
  Pass();
  EXPECT_EQ(RequestPaths().size(), 1u);  // B did not wait for A
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_TRUE(Log()[0].starts_with("T sync " + PathToUtf8(SvPath("A")) + ": ")) << Log()[0];
  EXPECT_FALSE(agent_->GetStatus().LastError.empty());
  Pass();  // tried again, but logged once
  EXPECT_EQ(Log().size(), 2u);
  lock.reset();
  Pass();  // no hold, no need to change: read at the next pass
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
  clock_.Advance(59s);
  Pass();  // held back: no attempt at all
  EXPECT_EQ(RequestPaths().size(), 1u);
  clock_.Advance(2s);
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

// Disconnect while a pass uploads: the upload under way is cut off, the
// pass sends nothing more, and nothing is reported as a failure.
TEST_F(AgentSyncTest, DisconnectStopsAPassUnderWay) {
  Pair();
  WriteSv("A", kDb, 1);
  WriteSv("B", kDb, 0);
  Pass();
  ASSERT_FALSE(dev_.Next(R"({"path": "/api/v1/sync", "delay_ms": 10000})"));
  std::jthread pass([&] { Pass(); });  // joined on every way out
  ASSERT_TRUE(WaitFor([&] { return !RequestPaths().empty(); }, 0s));
  ASSERT_EQ(RequestPaths().size(), 1u);  // the first upload waits for its answer
  agent_->Disconnect();
  pass.join();  // at once, not after the service's ten seconds
  EXPECT_EQ(RequestPaths().size(), 1u);
  Status s = agent_->GetStatus();
  EXPECT_FALSE(s.Paired);
  EXPECT_EQ(s.LastError, "");
  EXPECT_EQ(Log(), std::vector<std::string>{});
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
