// The run loop's timing, driven by a fake clock: the work of a pass and of
// the refreshes is replaced by hooks that only record when they ran.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "companion/agent.h"
#include "companion/agent_test_peer.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

class AgentLoopTest : public ::testing::Test {
 protected:
  struct Event {
    std::string what;  // "scan", "forced", "data" or "plan"
    Clock::Duration at;
  };

  void SetUp() override {
    auto cfg = LoadConfig(dir_.path(), clock_);
    ASSERT_TRUE(cfg.has_value());
    cfg_ = std::move(*cfg);
    Agent::LoopHooks hooks{
        [this](const Context&, bool forced) {
          if (on_scan_) on_scan_();
          Record(forced ? "forced" : "scan");
        },
        [this](const Context&) { Record("data"); },
        [this](const Context&) { Record("plan"); },
    };
    agent_ = std::make_unique<Agent>(
        *cfg_, client_, "abcdef0", [] { return std::vector<std::string>{}; }, Logger::Discard(),
        Agent::Facilities{.clock = clock_, .hooks = std::move(hooks)});
    start_ = clock_.Now();
  }

  void TearDown() override {
    cancel_();
    if (loop_.joinable()) loop_.join();
  }

  void Start() {
    loop_ = std::thread([this] { agent_->Run(ctx_); });
  }

  void Record(const std::string& what) {
    std::lock_guard lock(mu_);
    events_.push_back({what, clock_.Now() - start_});
    changed_.notify_all();
  }

  // Waits (for real, bounded) until n events happened and the loop waits again.
  void AwaitIdle(size_t n) {
    {
      std::unique_lock lock(mu_);
      ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return events_.size() >= n; }))
          << "only " << events_.size() << " events";
    }
    ASSERT_TRUE(clock_.AwaitWaiters(1));
  }

  // Moves time forward in steps of `step`, letting the loop catch up each time.
  void Tick(Clock::Duration step, int times = 1) {
    for (int i = 0; i < times; ++i) {
      size_t before = Count();
      clock_.Advance(step);
      AwaitIdle(before + 1);
    }
  }

  size_t Count() {
    std::lock_guard lock(mu_);
    return events_.size();
  }

  std::vector<std::string> Names(Clock::Duration from = Clock::Duration::min()) {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& e : events_) {
      if (e.at >= from) out.push_back(e.what);
    }
    return out;
  }

  std::vector<Clock::Duration> TimesOf(const std::string& what) {
    std::lock_guard lock(mu_);
    std::vector<Clock::Duration> out;
    for (const auto& e : events_) {
      if (e.what == what) out.push_back(e.at);
    }
    return out;
  }

  testing::TempDir dir_;
  FakeClock clock_;
  std::unique_ptr<Config> cfg_;
  Client client_ = NewClient("http://127.0.0.1:9", "abcdef0");  // never called here
  std::unique_ptr<Agent> agent_;
  Clock::TimePoint start_;
  std::pair<Context, Context::CancelFunc> ctx_pair_ = Context::WithCancel(Context::Background());
  Context& ctx_ = ctx_pair_.first;
  Context::CancelFunc& cancel_ = ctx_pair_.second;
  std::thread loop_;
  std::function<void()> on_scan_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

TEST_F(AgentLoopTest, RefreshesFirstThenPassesEveryTenSeconds) {
  Start();
  AwaitIdle(3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"data", "plan", "scan"}));
  clock_.Advance(9s);
  EXPECT_EQ(Count(), 3u);  // nothing before the tick
  Tick(1s);
  Tick(10s, 2);
  EXPECT_EQ(TimesOf("scan"), (std::vector<Clock::Duration>{0s, 10s, 20s, 30s}));
}

TEST_F(AgentLoopTest, PlanAfterMoreThanTwoMinutesDataAfterMoreThanSixHours) {
  Start();
  AwaitIdle(3);
  Tick(10s, 13);  // passes up to 130 s
  EXPECT_EQ(TimesOf("plan"), (std::vector<Clock::Duration>{0s, 130s}));
  // 120 s is not "more than" 120 s: the pass at 120 s did not refresh.
  for (int i = 0; i < 6 * 360 - 13; ++i) Tick(10s);  // up to 6 h exactly
  EXPECT_EQ(TimesOf("data"), (std::vector<Clock::Duration>{0s}));
  Tick(10s);
  EXPECT_EQ(TimesOf("data"), (std::vector<Clock::Duration>{0s, 6h + 10s}));
}

TEST_F(AgentLoopTest, PlanDueRefreshesAtTheEndOfThatPass) {
  Start();
  AwaitIdle(3);
  on_scan_ = [this] { AgentTestPeer(*agent_).MarkPlanDue(); };
  Tick(10s);
  AwaitIdle(5);
  EXPECT_EQ(Names(10s), (std::vector<std::string>{"scan", "plan"}));
}

TEST_F(AgentLoopTest, KicksDuringAPassMergeIntoOneForcedPass) {
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool in_pass = false, release = false;
  on_scan_ = [&] {  // holds the first pass until both kicks are in
    std::unique_lock lock(gate_mu);
    if (in_pass) return;
    in_pass = true;
    gate_cv.notify_all();
    gate_cv.wait_for(lock, 10s, [&] { return release; });
  };
  Start();
  {
    std::unique_lock lock(gate_mu);
    ASSERT_TRUE(gate_cv.wait_for(lock, 10s, [&] { return in_pass; }));
  }
  agent_->SyncNow();
  agent_->SyncNow();
  {
    std::lock_guard lock(gate_mu);
    release = true;
  }
  gate_cv.notify_all();
  AwaitIdle(4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"data", "plan", "scan", "forced"}));
  Tick(10s);
  EXPECT_EQ(Names(), (std::vector<std::string>{"data", "plan", "scan", "forced", "scan"}));
}

TEST_F(AgentLoopTest, HeldTickAfterALongPassGivesOneQuickPassNotABurst) {
  Start();
  AwaitIdle(3);
  clock_.Advance(35s);  // three ticks fall due while nothing takes them
  AwaitIdle(4);
  EXPECT_EQ(TimesOf("scan"), (std::vector<Clock::Duration>{0s, 35s}));
  Tick(5s);  // the next tick keeps the ten-second grid
  EXPECT_EQ(TimesOf("scan"), (std::vector<Clock::Duration>{0s, 35s, 40s}));
}

TEST_F(AgentLoopTest, CancellationEndsTheLoop) {
  Start();
  AwaitIdle(3);
  cancel_();
  loop_.join();
  EXPECT_EQ(Count(), 3u);
}

}  // namespace
}  // namespace bv
