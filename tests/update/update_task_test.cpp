// The update task's schedule, driven by a fake clock; the look at the feed
// is replaced by a function that records when it ran.
#include "update/update_task.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <thread>

namespace bv {
namespace {

using namespace std::chrono_literals;

class UpdateTaskTest : public ::testing::Test {
 protected:
  // `randoms` are the draws the task will get, in order; once they run out each draw is 0.5. On
  // return the task is already waiting on the clock, so a test can advance it at once.
  void Start(std::deque<double> randoms, bool fail = false, bool automatic = true) {
    auto random = [this, randoms = std::move(randoms)]() mutable {
      double r = randoms.empty() ? 0.5 : randoms.front();
      if (!randoms.empty()) randoms.pop_front();
      return r;
    };
    task_ = std::make_unique<UpdateTask>(
        [this, fail](const Context&) -> Result<std::optional<Release>> {
          // Recorded before the result is chosen, so a failed look counts as a look.
          Record();
          if (fail) return Fail("service down");
          Release r;
          r.version = *ReleaseVersion::Parse("1.2.0");
          return std::optional<Release>(r);
        },
        clock_, UpdateTiming{.automatic = automatic}, random);
    task_->OnOffer = [this](const Context&, const Release& r) {
      std::lock_guard lock(mu_);
      offers_.push_back(r.version.Text());
    };
    // Set before the thread starts, because Record subtracts it on that thread.
    start_ = clock_.Now();
    loop_ = std::thread([this] { task_->Run(ctx_); });
    ASSERT_TRUE(clock_.AwaitWaiters(1));
  }

  void TearDown() override {
    // Run returns only when cancelled, so the cancel has to come before the join.
    cancel_();
    if (loop_.joinable()) loop_.join();
  }

  void Record() {
    std::lock_guard lock(mu_);
    at_.push_back(clock_.Now() - start_);
    changed_.notify_all();
  }

  // Waits (for real, bounded) until n looks happened and the task waits again.
  void AwaitLooks(size_t n) {
    {
      std::unique_lock lock(mu_);
      ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return at_.size() >= n; }))
          << "only " << at_.size() << " looks";
    }
    // mu_ is released by now. Holding it would block the task in OnOffer, and it would never get
    // back to its wait.
    ASSERT_TRUE(clock_.AwaitWaiters(1));
  }

  std::vector<Clock::Duration> Looks() {
    std::lock_guard lock(mu_);
    return at_;
  }

  FakeClock clock_;
  std::pair<Context, Context::CancelFunc> pair_ = Context::WithCancel(Context::Background());
  // ctx_ and cancel_ are references into pair_, which therefore has to be declared first.
  Context& ctx_ = pair_.first;
  Context::CancelFunc& cancel_ = pair_.second;
  std::unique_ptr<UpdateTask> task_;
  std::thread loop_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Clock::Duration> at_;
  std::vector<std::string> offers_;
  Clock::TimePoint start_;
};

TEST_F(UpdateTaskTest, FirstLookMinutesAfterStartThenAboutDaily) {
  // 3 min + 0.5 of 7 min; then 22 h + 0.25 of 4 h; then 22 h + 0.9 of 4 h.
  Start({0.5, 0.25, 0.9});
  clock_.Advance(6min + 29s);  // a second early: no look yet
  clock_.Advance(1s);
  AwaitLooks(1);
  clock_.Advance(23h - 1s);
  clock_.Advance(1s);
  AwaitLooks(2);
  clock_.Advance(25h + 36min);
  AwaitLooks(3);
  const Clock::Duration first = 6min + 30s;
  // Times are compared exactly, so a look made one second early would show up here. The third wait
  // is 22 h + 3.6 h = 25 h 36 min, which puts that look 48 h 36 min after the first.
  EXPECT_EQ(Looks(), (std::vector<Clock::Duration>{first, first + 23h, first + 48h + 36min}));
  std::lock_guard lock(mu_);
  // The same version is offered again after each look; the task does not filter repeats.
  EXPECT_EQ(offers_, (std::vector<std::string>{"1.2.0", "1.2.0", "1.2.0"}));
}

TEST_F(UpdateTaskTest, AFailedLookWaitsForTheNextDay) {
  // Draws of 0.0 give the shortest waits, 3 min and 22 h, so a quicker retry after the failure
  // would be noticed.
  Start({0.0, 0.0}, /*fail=*/true);
  clock_.Advance(3min);
  AwaitLooks(1);
  clock_.Advance(22h - 1s);  // the earliest the next may fall: not yet
  clock_.Advance(1s);
  AwaitLooks(2);
  EXPECT_EQ(Looks(), (std::vector<Clock::Duration>{3min, 3min + 22h}));
  std::lock_guard lock(mu_);
  EXPECT_TRUE(offers_.empty());
}

TEST_F(UpdateTaskTest, CheckNowLooksAtOnceAndTheDayCountsFromThere) {
  Start({0.5, 0.5});
  clock_.Advance(1min);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  // Comes before the first look, due at 6 min 30 s. That one is dropped: the next falls 22 h + 0.5
  // of 4 h = 24 h after the look asked for.
  task_->CheckNow();
  AwaitLooks(1);
  clock_.Advance(24h);
  AwaitLooks(2);
  EXPECT_EQ(Looks(), (std::vector<Clock::Duration>{1min, 1min + 24h}));
}

TEST_F(UpdateTaskTest, SwitchedOffItLooksOnlyWhenAsked) {
  Start({0.5, 0.5}, false, /*automatic=*/false);
  // Far past both the first look and several daily ones; the task still waits on the clock but
  // looks at nothing.
  clock_.Advance(72h);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  task_->CheckNow();
  AwaitLooks(1);
  // The look that was asked for must not start a daily schedule either, so a long stretch passes
  // before the second request.
  clock_.Advance(400 * 24h);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  task_->CheckNow();
  AwaitLooks(2);
  EXPECT_EQ(Looks(), (std::vector<Clock::Duration>{72h, 72h + 400 * 24h}));
}

}  // namespace
}  // namespace bv
