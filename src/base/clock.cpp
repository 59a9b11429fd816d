#include "base/clock.h"

#include <algorithm>

namespace bv {
namespace {

class SystemClock : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point WallNow() const override {
    return std::chrono::system_clock::now();
  }
  void WaitUntil(std::unique_lock<std::mutex>& lock, const std::shared_ptr<WaitPoint>& point,
                 TimePoint until) const override {
    point->cv.wait_until(lock, until);
  }
};

}  // namespace

Clock& RealClock() {
  static SystemClock clock;
  return clock;
}

// Starts at an arbitrary fixed calendar time so that tests are repeatable.
FakeClock::FakeClock()
    : now_(std::chrono::hours(1000)),
      wall_(std::chrono::system_clock::time_point(std::chrono::seconds(1767225600))) {}

Clock::TimePoint FakeClock::Now() const {
  std::lock_guard lock(mu_);
  return now_;
}

std::chrono::system_clock::time_point FakeClock::WallNow() const {
  std::lock_guard lock(mu_);
  return wall_;
}

void FakeClock::WaitUntil(std::unique_lock<std::mutex>& lock,
                          const std::shared_ptr<WaitPoint>& point, TimePoint until) const {
  {
    std::lock_guard guard(mu_);
    if (now_ >= until) return;
    waiters_.push_back(point);
  }
  changed_.notify_all();
  point->cv.wait(lock);  // woken by Advance or by whatever else ends the wait
  {
    std::lock_guard guard(mu_);
    auto it = std::find(waiters_.begin(), waiters_.end(), point);
    if (it != waiters_.end()) waiters_.erase(it);
  }
}

void FakeClock::Advance(Duration d) {
  std::vector<std::shared_ptr<WaitPoint>> waiting;
  {
    std::lock_guard guard(mu_);
    now_ += d;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    // Woken waiters leave the list now, so AwaitWaiters counts only tasks
    // that have come back to a wait since.
    waiting.swap(waiters_);
  }
  for (const auto& point : waiting) {
    std::lock_guard guard(point->mu);
    point->cv.notify_all();
  }
}

size_t FakeClock::Waiters() const {
  std::lock_guard guard(mu_);
  return waiters_.size();
}

bool FakeClock::AwaitWaiters(size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock guard(mu_);
  return changed_.wait_for(guard, limit, [&] { return waiters_.size() >= n; });
}

}  // namespace bv
