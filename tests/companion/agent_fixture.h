// An agent over a temporary game folder, talking to a fresh copy of the
// development service, with a fake clock and the log captured line by line.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "base/path_text.h"
#include "companion/agent.h"
#include "companion/agent_test_peer.h"
#include "support/dev_service.h"
#include "support/temp_dir.h"

namespace bv {

class AgentFixture : public ::testing::Test {
 protected:
  virtual std::string ServiceOptions() { return "{}"; }
  // How the agent makes folder links; empty functions use the system's.
  virtual Agent::FolderLinks Links() { return {}; }
  // Where the agent keeps its backups; none by default.
  virtual BackupStore* Backups() { return nullptr; }

  void SetUp() override {
    auto dev = testing::DevService::Open(ServiceOptions());
    ASSERT_TRUE(dev) << dev.error().message();
    dev_ = *dev;
    client_ = NewClient(dev_.base(), "abc1234", clock_);
    auto cfg = LoadConfig(tmp_.path() / "config", clock_);
    ASSERT_TRUE(cfg.has_value());
    cfg_ = std::move(*cfg);
    root_ = PathToUtf8(tmp_.path() / "World of Warcraft");
    auto log = std::make_shared<Logger>(
        [this](std::string_view line) {
          std::lock_guard lock(log_mu_);
          log_.emplace_back(line.substr(0, line.size() - 1));
        },
        [] { return std::string("T"); });
    agent_ = std::make_unique<Agent>(
        *cfg_, client_, "abc1234", [this] { return std::vector<std::string>{root_}; }, log,
        Agent::Facilities{.clock = clock_, .links = Links(), .backups = Backups()});
  }

  std::filesystem::path Flavor(const std::string& flavor = "_retail_") {
    return PathFromUtf8(root_) / flavor;
  }
  std::filesystem::path SvPath(const std::string& account, const std::string& flavor = "_retail_") {
    return Flavor(flavor) / "WTF" / "Account" / PathFromUtf8(account) / "SavedVariables" /
           "Brisvane.lua";
  }
  // Writes an account's SavedVariables file; `stamp` moves its time apart.
  void WriteSv(const std::string& account, const std::string& lua, int stamp = 0,
               const std::string& flavor = "_retail_") {
    auto path = SvPath(account, flavor);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << lua;
    auto t = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1) +
             std::chrono::seconds(stamp);
    std::filesystem::last_write_time(path, t);
  }
  void AddAddon(const std::string& flavor = "_retail_") {
    std::filesystem::create_directories(Flavor(flavor) / "Interface" / "AddOns" / "Brisvane");
  }
  void Pair() { ASSERT_FALSE(cfg_->SetDeviceToken(testing::kGoodToken)); }

  std::vector<std::string> Log() {
    std::lock_guard lock(log_mu_);
    return log_;
  }
  void ClearLog() {
    std::lock_guard lock(log_mu_);
    log_.clear();
  }
  // The paths of the API requests seen so far.
  std::vector<std::string> RequestPaths() {
    auto seen = dev_.Requests();
    EXPECT_TRUE(seen) << seen.error().message();
    std::vector<std::string> out;
    if (seen) {
      for (const Json& r : *seen) out.push_back(r["path"].get<std::string>());
    }
    return out;
  }

  // Moves the fake clock by `step`, `times` times, each time once a task of
  // the agent waits on it. A task that never comes back to a wait fails the
  // test, so that a check of what happened over that time cannot pass because
  // no time went by.
  void AdvanceWhenWaiting(Clock::Duration step, int times = 1) {
    for (int i = 0; i < times; ++i) {
      if (!clock_.AwaitWaiters(1)) {
        ADD_FAILURE() << "no task of the agent waited on the clock";
        return;
      }
      clock_.Advance(step);
    }
  }

  // Lets the agent's tasks work until `done` holds, moving the fake clock by
  // `step` whenever one of them waits on it (a zero step leaves time alone:
  // for what ends without time passing). Bounded: each round waits at most
  // 200 ms for real; when `done` still does not hold after `rounds` rounds
  // the test fails.
  template <class Pred>
  bool WaitFor(Pred done, Clock::Duration step = std::chrono::seconds(5), int rounds = 400) {
    using namespace std::chrono_literals;
    const bool moving = step > Clock::Duration::zero();
    for (int i = 0; i < rounds; ++i) {
      if (done()) return true;
      // Standing still, a round ends when one more task comes to a wait.
      const size_t waiting = moving ? 1 : clock_.Waiters() + 1;
      if (clock_.AwaitWaiters(waiting, 200ms) && moving) clock_.Advance(step);
    }
    if (done()) return true;
    ADD_FAILURE() << "the agent's tasks did not get there in " << rounds << " rounds";
    return false;
  }

  AgentTestPeer Peer() { return AgentTestPeer(*agent_); }
  void Pass(bool forced = false) { Peer().Scan(Context::Background(), forced); }

  testing::TempDir tmp_;
  FakeClock clock_;
  testing::DevService dev_;
  Client client_;
  std::unique_ptr<Config> cfg_;
  std::string root_;
  std::mutex log_mu_;
  std::vector<std::string> log_;
  std::unique_ptr<Agent> agent_;
};

}  // namespace bv
