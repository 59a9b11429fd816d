// Pairing and disconnecting, against the development service.
#include <thread>

#include "base/quote.h"
#include "base/read_file.h"
#include "companion/agent_fixture.h"
#include "platform/host.h"
#include "platform/protect.h"
#include "support/closed_port.h"
#include "support/file_helpers.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

// Tests here start a pairing with the agent, answer its user code at the development service, then
// move the fake clock until the agent's status changes. The run loop is never started, so the
// token wait is the only agent task that the clock helpers count.
class AgentPairingTest : public AgentFixture {
 protected:
  // Codes live for 3600 s, well past the agent's 900 s limit, so a pairing left unanswered ends by
  // the agent's own deadline and not by the code expiring.
  std::string ServiceOptions() override { return R"({"interval": 5, "expires_in": 3600})"; }

  std::string Opened() {
    std::lock_guard lock(opened_mu_);
    return opened_;
  }
  // The returned callback holds this fixture and overwrites the address at each call.
  std::function<void(const std::string&)> Open() {
    return [this](const std::string& url) {
      std::lock_guard lock(opened_mu_);
      opened_ = url;
    };
  }

  std::mutex opened_mu_;
  std::string opened_;
};

TEST_F(AgentPairingTest, ApprovedPairingStoresTheTokenAndForcesAFullSync) {
  // Seeded so that the empty hash checked further down proves the upload record was cleared.
  cfg_->SetUploaded("old.lua", "hash");
  Peer().Update([](Status& s) { s.LastError = "earlier trouble"; });
  ASSERT_FALSE(agent_->Pair(Open()));
  Status s = agent_->GetStatus();
  ASSERT_TRUE(s.Pairing);
  EXPECT_EQ(s.LastError, "");
  EXPECT_EQ(Opened(), s.Pairing->VerificationURI);
  ASSERT_FALSE(dev_.Approve(s.Pairing->UserCode));

  // Approval alone changes nothing in the agent: it must ask again, and that happens only as
  // WaitFor moves the clock, 5 s at a time.
  ASSERT_TRUE(WaitFor([&] { return agent_->GetStatus().Paired; }))
      << agent_->GetStatus().LastError << " " << (Log().empty() ? "" : Log()[0]);
  // A status is a snapshot, so it is read again after the wait.
  s = agent_->GetStatus();
  EXPECT_FALSE(s.Pairing);
  EXPECT_EQ(s.LastError, "");
  EXPECT_FALSE(cfg_->DeviceToken().empty());
  EXPECT_EQ(cfg_->UploadedHash("old.lua"), "");  // Sync now ran
  std::string host = HostName().empty() ? FallbackDeviceName() : HostName();
  // Comparing the whole log also shows that no save failure was logged.
  EXPECT_EQ(Log(), std::vector<std::string>{"T paired as " + Quote(host)});
  auto saved = LoadConfig(tmp_.path() / "config");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)->DeviceToken(), cfg_->DeviceToken());
}

// The token cannot be stored (no key can be made: a file stands where the
// key's folder should be): the pairing ends showing that error, nothing is
// logged or saved, and the PC stays unpaired.
TEST_F(AgentPairingTest, ATokenThatCannotBeStoredIsDropped) {
  if (!ProtectKeyFile()) GTEST_SKIP() << "this system keeps no key file";
  testing::WriteAll(tmp_.path() / "keys", "a file");
  SetProtectKeyFileForTesting(tmp_.path() / "keys" / "token.key");
  // A shared_ptr runs its deleter even for a null pointer, which a unique_ptr would not. The key
  // file setting is thus reset on every way out, a failed ASSERT included.
  std::shared_ptr<void> defaultKey(nullptr, [](void*) { SetProtectKeyFileForTesting({}); });
  ASSERT_FALSE(agent_->Pair(Open()));
  std::shared_ptr<const Pairing> pairing = agent_->GetStatus().Pairing;
  ASSERT_TRUE(pairing);
  ASSERT_FALSE(dev_.Approve(pairing->UserCode));
  // Waits for the pairing to go away, since Paired never becomes true here.
  ASSERT_TRUE(WaitFor([&] { return !agent_->GetStatus().Pairing; }));
  Status s = agent_->GetStatus();
  EXPECT_FALSE(s.Paired);
  // This prefix tells a storage failure from a refusal or a timeout, which are shown as "Pairing
  // failed: ".
  EXPECT_TRUE(s.LastError.starts_with("protect: ")) << s.LastError;
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(cfg_->DeviceToken(), "");
  EXPECT_FALSE(std::filesystem::exists(cfg_->path()));
  for (const std::string& path : RequestPaths()) EXPECT_NE(path, "/api/v1/sync");
}

// Saving fails once the token is stored (a file stands where the program
// folder should be): paired for this run, the failure logged, and the next
// save that succeeds writes the token.
TEST_F(AgentPairingTest, AFailedSaveKeepsThePairingForThisRun) {
  const std::filesystem::path folder = cfg_->path().parent_path();
  ASSERT_FALSE(std::filesystem::exists(folder));
  testing::WriteAll(folder, "a file");
  ASSERT_FALSE(agent_->Pair(Open()));
  ASSERT_FALSE(dev_.Approve(agent_->GetStatus().Pairing->UserCode));
  ASSERT_TRUE(WaitFor([&] { return agent_->GetStatus().Paired; }));
  EXPECT_EQ(agent_->GetStatus().LastError, "");
  std::vector<std::string> log = Log();
  // The failed save is logged first and does not stop the pairing, whose own line follows.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].starts_with("T save config: ")) << log[0];
  EXPECT_TRUE(log[1].starts_with("T paired as ")) << log[1];
  const std::string token = cfg_->DeviceToken();
  EXPECT_FALSE(token.empty());

  std::filesystem::remove(folder);
  ASSERT_FALSE(cfg_->Save());
  auto saved = LoadConfig(folder);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)->DeviceToken(), token);
}

TEST_F(AgentPairingTest, CancelEndsTheWaitQuietly) {
  ASSERT_FALSE(agent_->Pair(Open()));
  // Makes sure the token wait is already sleeping on the clock, so that the cancel interrupts a
  // wait under way.
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  agent_->CancelPairing();
  ASSERT_TRUE(WaitFor([&] { return !agent_->GetStatus().Pairing; }));
  EXPECT_EQ(agent_->GetStatus().LastError, "");
  EXPECT_FALSE(agent_->GetStatus().Paired);
  EXPECT_TRUE(Log().empty());
}

TEST_F(AgentPairingTest, ANewPairingReplacesTheOldOne) {
  ASSERT_FALSE(agent_->Pair(Open()));
  auto first = agent_->GetStatus().Pairing;
  ASSERT_FALSE(agent_->Pair(Open()));
  auto second = agent_->GetStatus().Pairing;
  ASSERT_TRUE(first && second);
  ASSERT_NE(first->UserCode, second->UserCode);
  ASSERT_FALSE(dev_.Approve(first->UserCode));  // too late: its wait was cancelled
  // 25 s at a 5 s interval gives the old wait several chances to pick up its approval, had it
  // survived.
  AdvanceWhenWaiting(5s, 5);
  EXPECT_FALSE(agent_->GetStatus().Paired);
  // Compares pointers, so it must be the very same pairing object, not an equal one.
  EXPECT_EQ(agent_->GetStatus().Pairing, second);  // the old wait did not clear it
  ASSERT_FALSE(dev_.Approve(second->UserCode));
  ASSERT_TRUE(WaitFor([&] { return agent_->GetStatus().Paired; }));
}

TEST_F(AgentPairingTest, FifteenMinutesIsTheLimit) {
  ASSERT_FALSE(agent_->Pair(Open()));
  // Steps of 30 s reach the 900 s limit in about 30 moves, where the default 5 s would take 180.
  ASSERT_TRUE(WaitFor([&] { return !agent_->GetStatus().Pairing; }, 30s));
  Status s = agent_->GetStatus();
  EXPECT_TRUE(s.LastError.starts_with("Pairing failed: ")) << s.LastError;
  EXPECT_NE(s.LastError.find("deadline"), std::string::npos) << s.LastError;
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_TRUE(Log()[0].starts_with("T pairing: ")) << Log()[0];
}

TEST_F(AgentPairingTest, DeniedOnTheWebsiteEndsThePairing) {
  ASSERT_FALSE(agent_->Pair(Open()));
  std::shared_ptr<const Pairing> pairing = agent_->GetStatus().Pairing;
  ASSERT_TRUE(pairing);
  // Passing false refuses the code.
  ASSERT_FALSE(dev_.Approve(pairing->UserCode, false));
  ASSERT_TRUE(WaitFor([&] { return !agent_->GetStatus().Pairing; }));
  Status s = agent_->GetStatus();
  EXPECT_FALSE(s.Paired);
  EXPECT_EQ(s.LastError, "Pairing failed: the pairing was refused");
  EXPECT_EQ(cfg_->DeviceToken(), "");
  EXPECT_EQ(Log(), std::vector<std::string>{"T pairing: the pairing was refused"});
}

TEST_F(AgentPairingTest, AStartRefusedByTheServiceIsShownAndNothingStarts) {
  ASSERT_FALSE(dev_.Next(
      R"({"path": "/api/v1/device/start", "status": 429, "body": "{\"error\": \"slow_down\", \"error_description\": \"too many pairings\"}"})"));
  bool opened = false;
  Error err = agent_->Pair([&](const std::string&) { opened = true; });
  ASSERT_TRUE(err);
  Status s = agent_->GetStatus();
  // The text shown comes from the answer's error_description, not from its "slow_down" code.
  EXPECT_EQ(s.LastError, "Could not reach " + client_.Server + ": too many pairings");
  EXPECT_FALSE(s.Pairing);
  EXPECT_FALSE(opened);
  EXPECT_EQ(clock_.Waiters(), 0u);  // no token wait started
}

TEST_F(AgentPairingTest, UnreachableServiceIsShownAndNothingStarts) {
  int port = testing::ClosedLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(port);
  Client closed = NewClient(address, "abc1234", clock_);
  // A second agent is needed because the fixture's own was built with a client for the development
  // service.
  Agent agent(
      *cfg_, closed, "abc1234", [] { return std::vector<std::string>{}; }, Logger::Discard(),
      Agent::Facilities{.clock = clock_});
  bool opened = false;
  Error err = agent.Pair([&](const std::string&) { opened = true; });
  ASSERT_TRUE(err);
  Status s = agent.GetStatus();
  // The reason is taken from the returned error, so the test fixes only the words before it.
  EXPECT_EQ(s.LastError, "Could not reach " + address + ": " + err.message());
  EXPECT_FALSE(s.Pairing);
  EXPECT_FALSE(opened);
}

TEST_F(AgentPairingTest, DisconnectForgetsTokenAndUploadsWithoutARequest) {
  // The fixture's helper stores a token directly, without the service, which keeps the request
  // list empty for the last check.
  Pair();
  cfg_->SetUploaded("a.lua", "hash");
  // The helper touches only the config, so the status is set by hand to give Disconnect something
  // to clear.
  Peer().Update([](Status& s) {
    s.Paired = true;
    s.Result = std::make_shared<const SyncResult>();
  });
  agent_->Disconnect();
  Status s = agent_->GetStatus();
  EXPECT_FALSE(s.Paired);
  EXPECT_FALSE(s.Result);
  // The raw text is searched so that the keys themselves must be gone, not merely hold empty
  // values.
  auto text = ReadFile(cfg_->path());
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find("\"token\""), std::string::npos);
  EXPECT_EQ(text->find("\"uploaded\""), std::string::npos);
  EXPECT_TRUE(RequestPaths().empty());
}

}  // namespace
}  // namespace bv
