// Cancellation shared by tasks, with an optional deadline, and the one wait
// primitive the program uses: wait for the first of cancellation, a time on a
// clock, or a signal.
//
// A Context is a cheap handle; copies share state. Cancelling a context
// cancels the contexts derived from it. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/error.h"

namespace bv {

inline const Error errCanceled = Error::New("context canceled");
inline const Error errDeadlineExceeded = Error::New("context deadline exceeded");

class Context {
 public:
  using CancelFunc = std::function<void()>;

  // Never cancelled, no deadline.
  static Context Background();
  static std::pair<Context, CancelFunc> WithCancel(const Context& parent);
  // Also done once `clock` reaches `deadline`.
  static std::pair<Context, CancelFunc> WithDeadline(const Context& parent, const Clock& clock,
                                                     Clock::TimePoint deadline);

  bool Done() const { return !Err().ok(); }
  // errCanceled, errDeadlineExceeded, or no error while still running.
  Error Err() const;
  // The earliest deadline of this context and its parents on `clock`, if any.
  std::optional<Clock::TimePoint> Deadline(const Clock& clock) const;

  // Wake-up registration for WaitFor; remove what you add.
  void AddWaiter(const std::shared_ptr<WaitPoint>& point) const;
  void RemoveWaiter(const std::shared_ptr<WaitPoint>& point) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// A queue of empty signals with room for one: posting while one is waiting
// merges the two. Thread-safe.
class Signal {
 public:
  // False when a signal was already waiting (the new one is merged).
  bool Post();
  bool TryTake();
  void AddWaiter(const std::shared_ptr<WaitPoint>& point);
  void RemoveWaiter(const std::shared_ptr<WaitPoint>& point);

 private:
  std::mutex mu_;
  bool pending_ = false;
  std::vector<std::shared_ptr<WaitPoint>> waiters_;
};

enum class WaitResult { kDone, kElapsed, kSignalled };

// Blocks until the context is done (kDone; checked first), `until` is reached
// on `clock` (kElapsed), or a signal is taken from `signal` (kSignalled).
WaitResult WaitFor(const Context& ctx, const Clock& clock, Clock::TimePoint until,
                   Signal* signal = nullptr);

// Sleeps for d on clock; false when the context ended the sleep.
bool SleepFor(const Context& ctx, const Clock& clock, Clock::Duration d);

}  // namespace bv
