#include "companion/agent.h"

#include "companion/discovery.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr auto kPassInterval = 10s;
constexpr auto kDataRefreshAge = 6h;
constexpr auto kPlanRefreshAge = 120s;

}  // namespace

Agent::Agent(Config& config, Client* client, std::string version, RootsFunc roots,
             std::shared_ptr<Logger> log, const Clock& clock)
    : config_(config),
      client_(client),
      version_(std::move(version)),
      roots_(std::move(roots)),
      log_(std::move(log)),
      clock_(clock) {
  status_.Paired = !config_.DeviceToken().empty();
}

Status Agent::GetStatus() const {
  std::lock_guard lock(mu_);
  return status_;
}

void Agent::update(const Change& change) {
  Status copy;
  {
    std::lock_guard lock(mu_);
    change(status_);
    copy = status_;
  }
  if (OnStatus) OnStatus(std::move(copy));
}

void Agent::SyncNow() {
  {
    std::lock_guard lock(mu_);
    done_ = {};
    retryAt_ = {};
  }
  config_.ClearUploaded();
  kick_.Post();
}

void Agent::markPlanDue() {
  std::lock_guard lock(mu_);
  planDue_ = true;
}

void Agent::Run(const Context& ctx) {
  refreshData(ctx);
  refreshPlan(ctx);
  Clock::TimePoint lastData = clock_.Now();
  Clock::TimePoint lastPlan = lastData;

  // Ticks fall every ten seconds from here; one missed tick is held, the
  // rest are dropped, so a long pass is followed by at most one quick pass.
  const Clock::TimePoint start = clock_.Now();
  Clock::TimePoint nextTick = start + kPassInterval;
  bool forced = false;
  for (;;) {
    scan(ctx, forced);
    if (clock_.Now() - lastData > kDataRefreshAge) {
      refreshData(ctx);
      lastData = clock_.Now();
    }
    bool planDue;
    {
      std::lock_guard lock(mu_);
      planDue = planDue_;
      planDue_ = false;
    }
    if (planDue || clock_.Now() - lastPlan > kPlanRefreshAge) {
      refreshPlan(ctx);
      lastPlan = clock_.Now();
    }
    switch (WaitFor(ctx, clock_, nextTick, &kick_)) {
      case WaitResult::kDone:
        return;
      case WaitResult::kSignalled:
        forced = true;
        break;
      case WaitResult::kElapsed: {
        forced = false;
        auto ticks = (clock_.Now() - start) / kPassInterval + 1;
        nextTick = start + ticks * kPassInterval;
        break;
      }
    }
  }
}

std::vector<Install> Agent::installs() const {
  std::vector<Install> kept;
  for (Install& in : FindInstalls(roots_())) {
    if (in.HasAddon() || !FindSavedVars(in).empty()) kept.push_back(std::move(in));
  }
  return kept;
}

void Agent::save() {
  if (Error err = config_.Save()) log_->Log("save config: " + err.message());
}

void Agent::unpaired(const Error& err) {
  log_->Log("device token rejected: " + err.message());
  (void)config_.SetDeviceToken("");
  save();
  update([&](Status& s) {
    s.Paired = false;
    s.LastError = err.message();
  });
}

// The work of a pass and of the refreshes arrives with the sync cycle and
// the community data; until then a pass only lists the installations.
void Agent::scan(const Context& ctx, bool forced) {
  if (hooks_.scan) return hooks_.scan(ctx, forced);
  std::vector<Install> found = installs();
  update([&](Status& s) { s.Installs = std::move(found); });
}

void Agent::refreshData(const Context& ctx) {
  if (hooks_.refreshData) hooks_.refreshData(ctx);
}

void Agent::refreshPlan(const Context& ctx) {
  if (hooks_.refreshPlan) hooks_.refreshPlan(ctx);
}

}  // namespace bv
