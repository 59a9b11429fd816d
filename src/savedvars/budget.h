// What reading one file may cost: the interpreter's memory, the size of the
// values and JSON text it turns into, and the time until a deadline.
//
// JSON has no references, so a table or string that the file stores in many
// places is written out once for each. Every copy is charged, so that a file
// whose few kilobytes expand into gigabytes fails early with an ordinary error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"

namespace bv::savedvars {

// The floors below which the limits are never scaled down: room for any
// file a player may have, with the whole process, including the tree and
// the JSON text, well under 1 GiB even at the ceilings.
inline constexpr size_t kMemoryFloor = size_t{256} << 20;
inline constexpr size_t kOutputFloor = size_t{128} << 20;

// The interpreter's memory ceiling for a source of this many bytes: the
// larger of kMemoryFloor and 8 times the source.
size_t MemoryLimitFor(size_t sourceBytes);
// The most that the values of the requested globals may take in memory, and
// the most JSON text they may give: the larger of kOutputFloor and 8 times the
// source. Real files give JSON about as long as themselves, and values of
// some 2 to 4 times their size.
size_t OutputLimitFor(size_t sourceBytes);

struct Deadline {
  Clock::TimePoint at;
  const Clock* clock;  // not owned
};

// "<name>: <global> is too large to send: more than <limit> bytes"
Error TooLargeToSend(std::string_view name, std::string_view global, size_t limit);
// "evaluate <name>: time limit exceeded"
Error TimeLimitExceeded(std::string_view name);

// Counts the bytes that a conversion produces against a limit (0: none) and
// looks at the clock every few thousand charges.
class OutputBudget {
 public:
  // The charge of one value, besides the bytes of its text.
  static constexpr size_t kValueCost = 16;

  enum class State { kWithin, kTooLarge, kTimeLimit };

  OutputBudget(size_t limit, std::optional<Deadline> deadline)
      : limit_(limit), deadline_(deadline) {}

  // Adds bytes of output: what a value takes in the value tree (a Value, plus
  // the bytes of its text), which is no less than what JSON writes for it in
  // all but escaped texts. False once the total is past the limit or the
  // deadline has passed.
  bool Charge(size_t bytes) {
    used_ += bytes;
    if (limit_ != 0 && used_ > limit_) {
      state_ = State::kTooLarge;
      return false;
    }
    if (deadline_ && ++charges_ % kChargesPerClockCheck == 0 &&
        deadline_->clock->Now() >= deadline_->at) {
      state_ = State::kTimeLimit;
      return false;
    }
    return true;
  }

  State state() const { return state_; }
  size_t limit() const { return limit_; }
  size_t used() const { return used_; }
  // A budget of the same limit and deadline with nothing charged yet.
  OutputBudget Renewed() const { return OutputBudget(limit_, deadline_); }
  // The error for the state reached, for the global being converted.
  Error Failure(std::string_view name, std::string_view global) const;

 private:
  static constexpr uint32_t kChargesPerClockCheck = 1 << 12;

  size_t limit_;
  size_t used_ = 0;
  uint32_t charges_ = 0;
  std::optional<Deadline> deadline_;
  State state_ = State::kWithin;
};

}  // namespace bv::savedvars
