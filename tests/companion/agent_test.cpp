/*
 * Checks an agent's bookkeeping without running its loop: pairing state, saving, forgetting
 * hashes, finding installations, and status snapshots under concurrent change. The fixture loads a
 * real configuration from a temporary folder and collects log lines in a string. Each test builds
 * its agent over that shared configuration, then calls a public method or reaches a single step
 * through the peer. Results are read back from the status, the configuration, the log, or a
 * configuration loaded afresh from disk.
 */
#include "companion/agent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "base/path_text.h"
#include "companion/agent_test_peer.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto cfg = LoadConfig(dir_.path() / "cfg");
    ASSERT_TRUE(cfg.has_value());
    cfg_ = std::move(*cfg);
  }

  // The agent works on the fixture's own configuration, so it must not outlive the fixture or a
  // replaced cfg_. The constant "T" in place of a time lets tests compare whole log lines.
  std::unique_ptr<Agent> MakeAgent(std::vector<std::string> roots = {}) {
    auto log = std::make_shared<Logger>([this](std::string_view l) { log_ += l; },
                                        [] { return std::string("T"); });
    return std::make_unique<Agent>(
        *cfg_, client_, "abcdef0", [roots] { return roots; }, log);
  }

  TempDir dir_;
  std::unique_ptr<Config> cfg_;
  Client client_ = NewClient("http://127.0.0.1:9", "abcdef0");  // never called here
  std::string log_;
};

TEST_F(AgentTest, PairedFollowsTheStoredToken) {
  EXPECT_FALSE(MakeAgent()->GetStatus().Paired);
  ASSERT_FALSE(cfg_->SetDeviceToken("tok"));
  // A second agent, made after the token is stored, shows what a new agent takes from the
  // configuration.
  Status s = MakeAgent()->GetStatus();
  EXPECT_TRUE(s.Paired);
  EXPECT_TRUE(s.Installs.empty());
  EXPECT_EQ(s.LastSync, std::chrono::system_clock::time_point{});
}

TEST_F(AgentTest, UnpairedForgetsTheTokenButKeepsUploads) {
  ASSERT_FALSE(cfg_->SetDeviceToken("tok"));
  cfg_->SetUploaded("a.lua", "hash");
  auto agent = MakeAgent();
  std::vector<Status> shown;
  agent->OnStatus = [&](Status s) { shown.push_back(std::move(s)); };
  Error rejected = Error::New("this PC is no longer connected to your account");

  AgentTestPeer(*agent).Unpaired(rejected);

  Status s = agent->GetStatus();
  EXPECT_FALSE(s.Paired);
  EXPECT_EQ(s.LastError, "this PC is no longer connected to your account");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].Paired);
  EXPECT_EQ(cfg_->DeviceToken(), "");
  EXPECT_EQ(cfg_->UploadedHash("a.lua"), "hash");
  EXPECT_EQ(log_, "T device token rejected: this PC is no longer connected to your account\n");
  auto saved = LoadConfig(dir_.path() / "cfg");  // saved without the token
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)->DeviceToken(), "");
}

TEST_F(AgentTest, FailedSaveIsLoggedAndTheChangeKept) {
  // A file where the program folder should be makes every save fail.
  std::ofstream(dir_.path() / "blocker") << "x";
  auto cfg = LoadConfig(dir_.path() / "blocker" / "cfg");
  ASSERT_TRUE(cfg.has_value());
  // Replaced before the agent is made, since the agent keeps using the configuration it was given.
  cfg_ = std::move(*cfg);
  auto agent = MakeAgent();
  cfg_->SetUploaded("a.lua", "h");
  AgentTestPeer(*agent).Save();
  // Searching backwards from position 0 can only match at the start, so this is a prefix test; the
  // error text after it varies by system.
  EXPECT_EQ(log_.rfind("T save config: ", 0), 0u) << log_;
  EXPECT_EQ(cfg_->UploadedHash("a.lua"), "h");
}

TEST_F(AgentTest, SyncNowForgetsUploadedHashes) {
  cfg_->SetUploaded("a.lua", "hash");
  MakeAgent()->SyncNow();
  EXPECT_EQ(cfg_->UploadedHash("a.lua"), "");
}

TEST_F(AgentTest, InstallsKeepsThoseWithTheAddonOrSavedVariables) {
  fs::path game = dir_.path() / "game";
  fs::create_directories(game / "_retail_" / "Interface" / "AddOns" / "Brisvane");
  fs::create_directories(game / "_classic_" / "WTF" / "Account" / "ACC" / "SavedVariables");
  std::ofstream(game / "_classic_" / "WTF" / "Account" / "ACC" / "SavedVariables" / "Brisvane.lua")
      << "BrisvaneDB = {}";
  fs::create_directories(game / "_ptr_" / "Interface" / "AddOns" / "Other");
  std::string root = PathToUtf8(game);
  std::vector<Install> want = {{root, "_classic_"}, {root, "_retail_"}};
  // The same root given twice must still yield each installation once.
  auto agent = MakeAgent({root, root});
  EXPECT_EQ(AgentTestPeer(*agent).Installs(), want);
}

TEST_F(AgentTest, SnapshotsNeverMixTwoChanges) {
  auto agent = MakeAgent();
  AgentTestPeer peer(*agent);
  std::atomic<bool> torn{false};
  agent->OnStatus = [&](Status s) {
    // Every update writes the same number to both fields, so a pair such as 5 and "100005" could
    // only come from two mixed changes.
    if (s.LastError != std::to_string(s.Screenshots)) torn = true;
  };
  auto writer = [&](int from) {
    for (int i = from; i < from + 2000; ++i) {
      peer.Update([i](Status& s) {
        s.Screenshots = i;
        s.LastError = std::to_string(i);
      });
    }
  };
  std::thread a(writer, 0), b(writer, 100000);
  for (int i = 0; i < 2000; ++i) {
    Status s = agent->GetStatus();
    // Before the first update LastError is still empty and matches no number, so that state is let
    // through.
    if (s.LastError != std::to_string(s.Screenshots) && !s.LastError.empty()) torn = true;
  }
  a.join();
  b.join();
  EXPECT_FALSE(torn);
}

}  // namespace
}  // namespace bv
