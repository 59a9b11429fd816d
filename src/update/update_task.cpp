#include "update/update_task.h"

#include <random>

namespace bv {

UpdateTask::UpdateTask(CheckFunc check, const Clock& clock, UpdateTiming timing, RandomFunc random)
    : check_(std::move(check)), clock_(clock), timing_(timing), random_(std::move(random)) {
  if (!random_) {
    random_ = [gen = std::make_shared<std::mt19937_64>(std::random_device{}())] {
      return std::uniform_real_distribution<double>(0.0, 1.0)(*gen);
    };
  }
}

void UpdateTask::CheckNow() { kick_.Post(); }

Clock::Duration UpdateTask::spread(Clock::Duration base, Clock::Duration span) {
  double r = random_();
  if (!(r >= 0.0 && r < 1.0)) r = 0.0;
  return base + std::chrono::duration_cast<Clock::Duration>(span * r);
}

void UpdateTask::Run(const Context& ctx) {
  // Switched off, a look is due only when asked for; a year stands for never
  // (a waiting time near the clock's end would overflow in the system's wait).
  const auto never = [this] { return clock_.Now() + std::chrono::hours(24 * 365); };
  Clock::TimePoint due = clock_.Now() + spread(timing_.firstAfter, timing_.firstSpan);
  if (!timing_.automatic) due = never();
  for (;;) {
    const WaitResult woken = WaitFor(ctx, clock_, due, &kick_);
    if (woken == WaitResult::kDone) return;
    if (woken == WaitResult::kElapsed && !timing_.automatic) {
      due = never();  // a year went by unasked: still no look
      continue;
    }
    Result<std::optional<Release>> got = check_(ctx);
    if (ctx.Done()) return;
    if (got && *got && OnOffer) OnOffer(ctx, **got);
    due = clock_.Now() + spread(timing_.interval - timing_.jitter, 2 * timing_.jitter);
    if (!timing_.automatic) due = never();
  }
}

}  // namespace bv
