// The whole flow through the run loop, against the development service:
// pair, upload every account, refresh Data.lua and Plan.lua, upload again
// only the file that changed, disconnect.
#include "base/read_file.h"
#include "companion/agent_fixture.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

class AgentFlowTest : public AgentFixture {
 protected:
  std::string ServiceOptions() override {
    return R"({"interval": 5, "data_lua": "D = 1\n", "plan_lua": "P = 1\n"})";
  }

  size_t Syncs() {
    size_t n = 0;
    for (const auto& p : RequestPaths()) n += p == "/api/v1/sync";
    return n;
  }
  bool Logged(const std::string& line) {
    auto log = Log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

TEST_F(AgentFlowTest, PairSyncRefreshChangeDisconnect) {
  AddAddon("_retail_");
  std::filesystem::create_directories(Flavor() / "Interface" / "AddOns" / "Brisvane_Data");
  WriteSv("ONE", "BrisvaneDB = { characters = { 1 } }", 1);
  WriteSv("TWO", "BrisvaneDB = { characters = { 1, 2 } }", 2);

  StartLoop();
  ASSERT_FALSE(agent_->Pair([](const std::string&) {}));
  auto pairing = agent_->GetStatus().Pairing;
  ASSERT_TRUE(pairing);
  ASSERT_FALSE(dev_.Approve(pairing->UserCode));
  // The service sees a request before the agent has its answer: wait for
  // the agent's own lines, then count what the service saw.
  ASSERT_TRUE(WaitFor([&] {
    return Logged("T synced ONE (_retail_, 1 characters, 0 KB)") &&
           Logged("T synced TWO (_retail_, 2 characters, 0 KB)");
  }));
  EXPECT_TRUE(agent_->GetStatus().Paired);
  std::string data = PathToUtf8(Flavor() / "Interface" / "AddOns" / "Brisvane_Data" / "Data.lua");
  std::string plan = PathToUtf8(Flavor() / "Interface" / "AddOns" / "Brisvane_Data" / "Plan.lua");
  ASSERT_TRUE(WaitFor([&] { return Logged("T updated " + plan); }));
  EXPECT_TRUE(Logged("T updated " + data));
  EXPECT_EQ(Syncs(), 2u);

  WriteSv("ONE", "BrisvaneDB = { characters = { 1, 2, 3 } }", 3);
  ASSERT_TRUE(WaitFor([&] { return Logged("T synced ONE (_retail_, 3 characters, 0 KB)"); }));
  EXPECT_EQ(Syncs(), 3u);
  AdvanceWhenWaiting(5s, 30);  // 2.5 minutes more: nothing else is sent
  EXPECT_EQ(Syncs(), 3u);

  agent_->Disconnect();
  EXPECT_FALSE(agent_->GetStatus().Paired);
  EXPECT_EQ(cfg_->DeviceToken(), "");
}

}  // namespace
}  // namespace bv
