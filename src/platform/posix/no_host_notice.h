// The one word a desktop without a tray gets: when no tray host has appeared
// some time after the start, the player is shown a notice (once) that says
// the program runs and how to reach it; once a host appears, never.
//
// The wait runs on a thread of its own, on a Clock, so tests move the time.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/logger.h"

namespace bv {

class NoHostNotice {
 public:
  // Waits `delay` on `clock` (which must outlive it); unless HostSeen came
  // first, calls `show` once, on that thread, and logs what came of it.
  NoHostNotice(const Clock& clock, Clock::Duration delay, std::function<Error()> show,
               std::shared_ptr<Logger> log);
  // Ends the wait, and waits for a `show` under way.
  ~NoHostNotice();
  NoHostNotice(const NoHostNotice&) = delete;
  NoHostNotice& operator=(const NoHostNotice&) = delete;

  // A tray host is there: no notice from now on. Any thread.
  void HostSeen();

 private:
  Signal hostSeen_;
  Context::CancelFunc cancel_;
  std::thread thread_;
};

}  // namespace bv
