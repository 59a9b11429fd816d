/*
 * Runs the background loop and holds the status and bookkeeping that passes, refreshes and pairing
 * waits share. Run refreshes data and plan once, then repeats a scan, whichever refresh has come
 * due, and a wait that ends with a tick, a SyncNow or cancellation. After construction, status
 * changes go through update, which hands OnStatus a copy taken under mu_. SyncNow wakes the loop
 * through kick_, and work that sends the token registers its cancel function through tokenWork so
 * that Disconnect can stop it.
 */
#include "companion/agent.h"

#include <exception>

#include "base/str_cat.h"
#include "discovery/discovery.h"
#include "platform/folder_link.h"
#include "platform/heap_return.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

constexpr auto kPassInterval = 10s;
constexpr auto kDataRefreshAge = 6h;
constexpr auto kPlanRefreshAge = 120s;

}  // namespace

Agent::Agent(Config& config, const Client& client, std::string version, RootsFunc roots,
             std::shared_ptr<Logger> log)
    : Agent(config, client, std::move(version), std::move(roots), std::move(log), Facilities{}) {}

Agent::Agent(Config& config, const Client& client, std::string version, RootsFunc roots,
             std::shared_ptr<Logger> log, Facilities facilities)
    : config_(config),
      client_(client),
      version_(std::move(version)),
      roots_(std::move(roots)),
      log_(std::move(log)),
      clock_(facilities.clock),
      hooks_(std::move(facilities.hooks)),
      links_(std::move(facilities.links)),
      backups_(facilities.backups) {
  if (!links_.make) links_.make = MakeFolderLink;
  if (!links_.isLink) links_.isLink = IsLink;
  status_.Paired = !config_.DeviceToken().empty();
  // A pass may read a SavedVariables file of tens of megabytes; its buffers
  // go back to the system when freed, not into the allocator's heaps.
  MapLargeBlocksApart();
}

Agent::~Agent() {
  // A waiter may sit in WaitForToken until its deadline, so it is cancelled before the join. The
  // threads are swapped out first so that waiters_mu_ is not held while joining.
  CancelPairing();
  std::vector<std::thread> waiters;
  {
    std::lock_guard lock(waiters_mu_);
    waiters.swap(waiters_);
  }
  for (auto& t : waiters) t.join();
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
  // With mu_ released, the callback may call GetStatus without deadlock. Two tasks updating at
  // once may deliver their copies in either order.
  if (OnStatus) OnStatus(std::move(copy));
}

void Agent::SyncNow() {
  {
    std::lock_guard lock(mu_);
    done_ = {};
    reported_ = {};
    retryAt_ = {};
  }
  config_.ClearUploaded();
  // Posted last, so the pass it wakes finds the hashes already cleared; a hash still stored would
  // make buildAndSend skip unchanged content.
  kick_.Post();
}

Context Agent::tokenWork(const Context& parent) {
  auto [ctx, cancel] = Context::WithCancel(parent);
  std::lock_guard lock(mu_);
  // Stored before the caller reads the token, while Disconnect clears the token before it fetches
  // this function. Work that still read the old token has therefore already registered here.
  cancelTokenWork_ = std::move(cancel);
  return ctx;
}

bool Agent::withdrawn(const std::string& token) const { return config_.DeviceToken() != token; }

void Agent::markPlanDue() {
  std::lock_guard lock(mu_);
  planDue_ = true;
}

void Agent::Run(const Context& ctx) {
  // A step that throws (memory running out, say) is logged and the loop goes
  // on: nothing on this task may end the program.
  auto guarded = [&](const char* what, const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      log_->Log(StrCat({what, ": ", e.what()}));
    }
  };
  auto scan = [&](bool forced) {
    guarded("pass", [&] { hooks_.scan ? hooks_.scan(ctx, forced) : this->scan(ctx, forced); });
  };
  auto refreshData = [&] {
    guarded("refresh data",
            [&] { hooks_.refreshData ? hooks_.refreshData(ctx) : this->refreshData(ctx); });
  };
  auto refreshPlan = [&] {
    guarded("refresh plan",
            [&] { hooks_.refreshPlan ? hooks_.refreshPlan(ctx) : this->refreshPlan(ctx); });
  };

  refreshData();
  refreshPlan();
  Clock::TimePoint lastData = clock_.Now();
  Clock::TimePoint lastPlan = lastData;

  // Ticks fall every ten seconds from here; one missed tick is held, the
  // rest are dropped, so a long pass is followed by at most one quick pass.
  const Clock::TimePoint start = clock_.Now();
  Clock::TimePoint nextTick = start + kPassInterval;
  bool forced = false;
  for (;;) {
    scan(forced);
    if (clock_.Now() - lastData > kDataRefreshAge) {
      refreshData();
      lastData = clock_.Now();
    }
    bool planDue;
    {
      std::lock_guard lock(mu_);
      planDue = planDue_;
      planDue_ = false;
    }
    if (planDue || clock_.Now() - lastPlan > kPlanRefreshAge) {
      refreshPlan();
      lastPlan = clock_.Now();
    }
    switch (WaitFor(ctx, clock_, nextTick, &kick_)) {
      case WaitResult::kDone:
        return;
      case WaitResult::kSignalled:
        // nextTick stays as it is, so a forced pass comes on top of the regular ticks and does not
        // shift them.
        forced = true;
        break;
      case WaitResult::kElapsed: {
        forced = false;
        // Counting whole intervals from start keeps the ticks on their grid. If the pass ends 34 s
        // after start, 34 / 10 + 1 = 4 puts the next tick at 40 s, and those at 20 s and 30 s are
        // dropped.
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

}  // namespace bv
