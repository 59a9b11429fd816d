/*
 * Exercises cancellation, deadlines and waits that can be interrupted. The fake-clock waits run on
 * another thread, and the test moves the clock, posts or cancels only after AwaitWaiters(1) has
 * returned true, so the wait has begun by then. One test uses the real clock, and the last takes
 * the one-slot Signal by itself.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace bv {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, CancelReachesDerivedContextsNotParents) {
  auto [parent, cancel_parent] = Context::WithCancel(Context::Background());
  auto [child, cancel_child] = Context::WithCancel(parent);
  cancel_child();
  EXPECT_TRUE(Is(child.Err(), errCanceled));
  EXPECT_FALSE(parent.Done());

  auto [other, cancel_other] = Context::WithCancel(parent);
  cancel_parent();
  EXPECT_TRUE(other.Done());
  auto [late, cancel_late] = Context::WithCancel(parent);  // derived after the fact
  EXPECT_TRUE(late.Done());
  EXPECT_FALSE(Context::Background().Done());
}

TEST(ContextTest, DeadlineFollowsTheGivenClock) {
  FakeClock clock;
  auto [ctx, cancel] = Context::WithDeadline(Context::Background(), clock, clock.Now() + 5s);
  // 4999 ms leaves the deadline 1 ms away; the next step lands exactly on it, so reaching the
  // deadline counts as passing it.
  clock.Advance(4999ms);
  EXPECT_FALSE(ctx.Done());
  clock.Advance(1ms);
  EXPECT_TRUE(Is(ctx.Err(), errDeadlineExceeded));
}

TEST(WaitForTest, ElapsesOnlyWhenTheFakeClockReachesTheTime) {
  FakeClock clock;
  auto until = clock.Now() + 10s;
  auto result =
      std::async(std::launch::async, [&] { return WaitFor(Context::Background(), clock, until); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(9s);
  // These 50 ms are real time: with 9 of the 10 fake seconds gone, the wait must still be pending.
  EXPECT_EQ(result.wait_for(50ms), std::future_status::timeout);
  clock.Advance(1s);
  EXPECT_EQ(result.get(), WaitResult::kElapsed);
}

TEST(WaitForTest, CancellationAndSignalsEndTheWait) {
  FakeClock clock;
  Signal kick;
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto forever = clock.Now() + 24h;

  auto signalled =
      std::async(std::launch::async, [&] { return WaitFor(ctx, clock, forever, &kick); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  // The first wait has to consume this signal, because the second passes the same Signal and is
  // expected to end by cancellation.
  EXPECT_TRUE(kick.Post());
  EXPECT_EQ(signalled.get(), WaitResult::kSignalled);

  auto cancelled =
      std::async(std::launch::async, [&] { return WaitFor(ctx, clock, forever, &kick); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  cancel();
  EXPECT_EQ(cancelled.get(), WaitResult::kDone);
}

TEST(WaitForTest, RealClockCancellationWakesPromptly) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::thread canceller([&] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  // False means the context ended before the hour was over.
  EXPECT_FALSE(SleepFor(ctx, RealClock(), 1h));
  // Destroying a std::thread that is still joinable terminates the process.
  canceller.join();
}

TEST(SignalTest, HoldsAtMostOne) {
  Signal s;
  EXPECT_TRUE(s.Post());
  EXPECT_FALSE(s.Post());
  EXPECT_TRUE(s.TryTake());
  EXPECT_FALSE(s.TryTake());
}

}  // namespace
}  // namespace bv
