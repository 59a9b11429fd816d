/*
 * Implements cancellation as a tree of shared states, with a blocking wait on top. States hold
 * their parent strongly and their children weakly; cancelling walks down, while Err, Deadline and
 * waiter registration walk up. WaitFor registers one wait point with the context chain and the
 * signal, then rechecks its conditions after each wake-up. No timer fires for a deadline: Err
 * notices it by reading the clock.
 */
#include "base/context.h"

#include <algorithm>
#include <vector>

namespace bv {
namespace {

// Locking point->mu keeps a notification from falling between a waiter's check and its wait. Call
// this with no state or signal mutex held, since a waiter locks those while holding point->mu.
void Wake(const std::vector<std::shared_ptr<WaitPoint>>& points) {
  for (const auto& point : points) {
    std::lock_guard lock(point->mu);
    point->cv.notify_all();
  }
}

}  // namespace

// mu guards err, children and waiters. The other fields are set before Attach publishes the state
// and do not change afterwards, so they are read without it.
struct Context::State {
  std::shared_ptr<State> parent;
  const Clock* clock = nullptr;  // set with a deadline
  Clock::TimePoint deadline{};

  std::mutex mu;
  Error err;
  std::vector<std::weak_ptr<State>> children;
  std::vector<std::shared_ptr<WaitPoint>> waiters;

  void Cancel(const Error& why) {
    std::vector<std::weak_ptr<State>> kids;
    std::vector<std::shared_ptr<WaitPoint>> points;
    {
      std::lock_guard lock(mu);
      // The first reason stays; later cancellations do nothing.
      if (err) return;
      err = why;
      // With err set, Attach adds no more children, so the list can be emptied. Waiters are only
      // copied, as each removes itself.
      kids.swap(children);
      points = waiters;
    }
    Wake(points);
    for (const auto& weak : kids) {
      if (auto kid = weak.lock()) kid->Cancel(why);
    }
  }
};

namespace {

std::pair<Context::CancelFunc, Error> Attach(const std::shared_ptr<Context::State>& state) {
  Error parent_err;
  if (state->parent) {
    std::lock_guard lock(state->parent->mu);
    // Checking err and joining the list under one lock means a concurrent Cancel either finds the
    // child here or has its error handed back to the caller.
    parent_err = state->parent->err;
    if (!parent_err) {
      auto& kids = state->parent->children;
      // Drop children that are gone so a long-lived parent does not grow.
      std::erase_if(kids, [](const std::weak_ptr<Context::State>& w) { return w.expired(); });
      kids.push_back(state);
    }
  }
  std::weak_ptr<Context::State> weak = state;
  // The weak pointer lets the state go once no context uses it; calling the function then has no
  // effect.
  Context::CancelFunc cancel = [weak] {
    if (auto s = weak.lock()) s->Cancel(errCanceled);
  };
  return {cancel, parent_err};
}

}  // namespace

Context Context::Background() {
  static const auto state = std::make_shared<State>();
  return Context(state);
}

std::pair<Context, Context::CancelFunc> Context::WithCancel(const Context& parent) {
  auto state = std::make_shared<State>();
  state->parent = parent.state_;
  auto [cancel, parent_err] = Attach(state);
  if (parent_err) state->Cancel(parent_err);
  return {Context(state), cancel};
}

std::pair<Context, Context::CancelFunc> Context::WithDeadline(const Context& parent,
                                                              const Clock& clock,
                                                              Clock::TimePoint deadline) {
  auto state = std::make_shared<State>();
  state->parent = parent.state_;
  // Only the address is kept, so the clock must outlive the state.
  state->clock = &clock;
  state->deadline = deadline;
  auto [cancel, parent_err] = Attach(state);
  if (parent_err) state->Cancel(parent_err);
  return {Context(state), cancel};
}

Error Context::Err() const {
  for (State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    {
      std::lock_guard lock(s->mu);
      if (s->err) return s->err;
    }
    if (s->clock != nullptr && s->clock->Now() >= s->deadline) return errDeadlineExceeded;
  }
  return Error();
}

std::optional<Clock::TimePoint> Context::Deadline(const Clock& clock) const {
  std::optional<Clock::TimePoint> earliest;
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->clock == &clock && (!earliest || s->deadline < *earliest)) earliest = s->deadline;
  }
  return earliest;
}

void Context::AddWaiter(const std::shared_ptr<WaitPoint>& point) const {
  // Register on every level: a parent's cancellation reaches the children
  // anyway, but registering directly avoids relying on the order of wake-ups.
  for (State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    std::lock_guard lock(s->mu);
    s->waiters.push_back(point);
  }
}

void Context::RemoveWaiter(const std::shared_ptr<WaitPoint>& point) const {
  for (State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    std::lock_guard lock(s->mu);
    auto it = std::find(s->waiters.begin(), s->waiters.end(), point);
    if (it != s->waiters.end()) s->waiters.erase(it);
  }
}

bool Signal::Post() {
  std::vector<std::shared_ptr<WaitPoint>> points;
  {
    std::lock_guard lock(mu_);
    if (pending_) return false;
    pending_ = true;
    points = waiters_;
  }
  Wake(points);
  return true;
}

bool Signal::TryTake() {
  std::lock_guard lock(mu_);
  bool had = pending_;
  pending_ = false;
  return had;
}

void Signal::AddWaiter(const std::shared_ptr<WaitPoint>& point) {
  std::lock_guard lock(mu_);
  waiters_.push_back(point);
}

void Signal::RemoveWaiter(const std::shared_ptr<WaitPoint>& point) {
  std::lock_guard lock(mu_);
  auto it = std::find(waiters_.begin(), waiters_.end(), point);
  if (it != waiters_.end()) waiters_.erase(it);
}

WaitResult WaitFor(const Context& ctx, const Clock& clock, Clock::TimePoint until, Signal* signal) {
  // With until at 10 s and a deadline at 4 s, the wait ends at 4 s and Done, tested first, gives
  // kDone.
  if (auto deadline = ctx.Deadline(clock); deadline && *deadline < until) until = *deadline;
  auto point = std::make_shared<WaitPoint>();
  // Registered before the first check, so a change made meanwhile is either seen by that check or
  // wakes the point.
  ctx.AddWaiter(point);
  if (signal != nullptr) signal->AddWaiter(point);
  WaitResult result;
  {
    std::unique_lock lock(point->mu);
    for (;;) {
      if (ctx.Done()) {
        result = WaitResult::kDone;
        break;
      }
      if (signal != nullptr && signal->TryTake()) {
        result = WaitResult::kSignalled;
        break;
      }
      if (clock.Now() >= until) {
        result = WaitResult::kElapsed;
        break;
      }
      clock.WaitUntil(lock, point, until);
    }
  }
  if (signal != nullptr) signal->RemoveWaiter(point);
  ctx.RemoveWaiter(point);
  return result;
}

// Without a signal the result is kDone or kElapsed, so a zero or negative d returns true at once
// unless the context is done.
bool SleepFor(const Context& ctx, const Clock& clock, Clock::Duration d) {
  return WaitFor(ctx, clock, clock.Now() + d) == WaitResult::kElapsed;
}

}  // namespace bv
