// A clock that moves one second forward each time it is read, so that a
// deadline is reached after a known number of looks at the clock, however
// fast the machine.
#pragma once

#include <chrono>

#include "base/clock.h"

namespace bv::testing {

class TickingClock : public Clock {
 public:
  TimePoint Now() const override { return now_ += std::chrono::seconds(1); }
  std::chrono::system_clock::time_point WallNow() const override { return {}; }
  void WaitUntil(std::unique_lock<std::mutex>&, const std::shared_ptr<WaitPoint>&,
                 TimePoint) const override {}

 private:
  mutable TimePoint now_;
};

}  // namespace bv::testing
