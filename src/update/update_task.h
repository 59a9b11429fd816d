// When the program looks at the release feed: a first look a few minutes
// after start (at a random moment, so that a crowd of PCs started together
// does not ask at once), then about once a day (jittered the same way), and
// at once when asked. A failed look (service down, 404, slow) is not tried
// again before the next one is due: the checker has logged it, once.
//
// Runs on a task of its own beside the agent, driven by the injected clock.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "update/feed.h"

namespace bv {

struct UpdateTiming {
  // The first look falls in [firstAfter, firstAfter + firstSpan).
  Clock::Duration firstAfter = std::chrono::minutes(3);
  Clock::Duration firstSpan = std::chrono::minutes(7);
  // Later looks fall `interval` after the one before, give or take `jitter`.
  Clock::Duration interval = std::chrono::hours(24);
  Clock::Duration jitter = std::chrono::hours(2);
  // False: looks are made only when asked for (CheckNow).
  bool automatic = true;
};

class UpdateTask {
 public:
  using CheckFunc = std::function<Result<std::optional<Release>>(const Context&)>;
  // A number in [0, 1); tests fix it.
  using RandomFunc = std::function<double()>;

  UpdateTask(CheckFunc check, const Clock& clock, UpdateTiming timing = {},
             RandomFunc random = nullptr);

  // Told of each release a look offers, on the task's own thread, with the
  // task's context (a download may follow). Set before Run starts.
  std::function<void(const Context&, const Release&)> OnOffer;

  // Asks for a look now; two quick calls give one look. Any task.
  void CheckNow();
  // Looks at the feed on its schedule until ctx ends.
  void Run(const Context& ctx);

 private:
  Clock::Duration spread(Clock::Duration base, Clock::Duration span);

  CheckFunc check_;
  const Clock& clock_;
  UpdateTiming timing_;
  RandomFunc random_;
  Signal kick_;
};

}  // namespace bv
