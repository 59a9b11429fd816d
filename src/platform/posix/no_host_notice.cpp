/*
 * Waits on its own thread for a tray host and calls show if the delay runs out first. HostSeen or
 * destruction ends the wait early, and then nothing is shown or logged.
 */
#include "platform/posix/no_host_notice.h"

#include <chrono>
#include <string>
#include <utility>

namespace bv {

NoHostNotice::NoHostNotice(const Clock& clock, Clock::Duration delay, std::function<Error()> show,
                           std::shared_ptr<Logger> log) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  cancel_ = std::move(cancel);
  // Fixed before the thread starts, so a slow thread start does not lengthen the delay.
  const Clock::TimePoint until = clock.Now() + delay;
  thread_ =
      std::thread([this, ctx, &clock, until, delay, show = std::move(show), log = std::move(log)] {
        if (WaitFor(ctx, clock, until, &hostSeen_) != WaitResult::kElapsed) return;
        std::string after =
            "no tray host after " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) +
            " s; ";
        if (Error err = show()) {
          log->Log(after + "the desktop notification failed: " + err.message());
        } else {
          log->Log(after + "a desktop notification says how to reach the program");
        }
      });
}

NoHostNotice::~NoHostNotice() {
  // Cancelling must precede the join, which would otherwise last the whole delay. The join keeps
  // hostSeen_ alive while the thread uses it.
  cancel_();
  thread_.join();
}

void NoHostNotice::HostSeen() { hostSeen_.Post(); }

}  // namespace bv
