// An agent over a temporary game folder, talking to a fresh copy of the
// development service, with a fake clock and the log captured line by line.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "base/path_text.h"
#include "companion/agent.h"
#include "companion/agent_test_peer.h"
#include "support/dev_service.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace bv {

class AgentFixture : public ::testing::Test {
 protected:
  virtual std::string ServiceOptions() { return "{}"; }
  // How the agent makes folder links; empty functions use the system's.
  virtual Agent::FolderLinks Links() { return {}; }
  // Where the agent keeps its backups; none by default.
  virtual BackupStore* Backups() { return nullptr; }
  // The game folders the agent looks in, asked at each pass.
  virtual std::vector<std::string> Roots() { return {root_}; }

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
        *cfg_, client_, "abc1234", [this] { return Roots(); }, log,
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

  // Runs the agent's loop on a task of its own until the test ends; TearDown
  // stops and joins it on every way out of the test.
  void StartLoop() {
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    stopLoop_ = std::move(cancel);
    loop_ = std::thread([this, ctx = ctx] { agent_->Run(ctx); });
  }
  void TearDown() override {
    if (stopLoop_) stopLoop_();
    if (loop_.joinable()) loop_.join();
  }

  // The agent's tasks that wait on the clock when they have nothing to do:
  // the loop, when started, and each pairing wait under way.
  size_t Tasks() { return (loop_.joinable() ? 1u : 0u) + static_cast<size_t>(Peer().TokenWaits()); }
  // Whether every task of the agent waits on the clock (at most `limit` of
  // real time spent waiting for it): only then may the clock move, never
  // while one of them does real work. The tasks are counted anew at each
  // look, since a pairing wait that was cancelled ends without waiting again.
  bool AllWaiting(std::chrono::milliseconds limit) {
    return testing::Eventually(
        [&] {
          const size_t tasks = Tasks();
          return tasks > 0 && clock_.Waiters() >= tasks;
        },
        limit, std::chrono::milliseconds(1));
  }

  // Moves the fake clock by `step`, `times` times, each time once every task
  // of the agent waits on it. A task that never comes back to a wait fails the
  // test, so that a check of what happened over that time cannot pass because
  // no time went by.
  void AdvanceWhenWaiting(Clock::Duration step, int times = 1) {
    for (int i = 0; i < times; ++i) {
      if (!AllWaiting(std::chrono::seconds(10))) {
        ADD_FAILURE() << "the agent's tasks did not all come to a wait on the clock";
        return;
      }
      clock_.Advance(step);
    }
  }

  // Lets the agent's tasks work until `done` holds, moving the fake clock by
  // `step` whenever all of them wait on it (a zero step leaves time alone:
  // for what ends without time passing). Bounded by `limit` of real time:
  // when `done` still does not hold then, the test fails.
  template <class Pred>
  bool WaitFor(Pred done, Clock::Duration step = std::chrono::seconds(5),
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    using namespace std::chrono_literals;
    const bool moving = step > Clock::Duration::zero();
    const bool got = testing::Eventually(
        [&] {
          if (done()) return true;
          if (moving && AllWaiting(20ms)) clock_.Advance(step);
          return false;
        },
        limit);
    if (!got) ADD_FAILURE() << "the agent's tasks did not get there in " << limit.count() << " ms";
    return got;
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
  Context::CancelFunc stopLoop_;
  std::thread loop_;
};

}  // namespace bv
