// Time as the program sees it. Production uses RealClock(); tests use
// FakeClock and move time themselves, so waits of seconds or hours finish in
// microseconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace bv {

// One waiting task's wake-up point. Whatever can end a wait (a cancelled
// context, a posted signal, a fake clock moving) locks `mu` and notifies `cv`,
// so a waiter that checks its conditions under `mu` never misses a wake-up.
struct WaitPoint {
  std::mutex mu;
  std::condition_variable cv;
};

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  // Monotonic time, for intervals and deadlines.
  virtual TimePoint Now() const = 0;
  // Calendar time, for what is stored or shown.
  virtual std::chrono::system_clock::time_point WallNow() const = 0;
  // Blocks until `until` or a notification of `point`, whichever is first;
  // may return early. `lock` holds point->mu.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock,
                         const std::shared_ptr<WaitPoint>& point, TimePoint until) const = 0;
};

Clock& RealClock();

// A clock that stands still until Advance. Thread-safe.
class FakeClock : public Clock {
 public:
  FakeClock();
  TimePoint Now() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, const std::shared_ptr<WaitPoint>& point,
                 TimePoint until) const override;

  // Moves both times forward and wakes every waiter.
  void Advance(Duration d);
  // Number of tasks blocked in WaitUntil right now.
  size_t Waiters() const;
  // Blocks (for real, at most `limit`) until at least n tasks wait; tests use
  // it to know the code under test has reached its wait before moving time.
  bool AwaitWaiters(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  TimePoint now_;
  std::chrono::system_clock::time_point wall_;
  mutable std::vector<std::shared_ptr<WaitPoint>> waiters_;
};

}  // namespace bv
