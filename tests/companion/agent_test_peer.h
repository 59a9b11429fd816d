// The one way tests reach the agent's single steps. Tests that check one pass,
// one refresh or one piece of bookkeeping call the step here instead of
// running the loop, so that what they count (requests, log lines) is that
// step's alone.
#pragma once

#include <string>
#include <vector>

#include "companion/agent.h"

namespace bv {

class AgentTestPeer {
 public:
  explicit AgentTestPeer(Agent& agent) : agent_(agent) {}

  void Scan(const Context& ctx, bool forced) { agent_.scan(ctx, forced); }
  void RefreshData(const Context& ctx) { agent_.refreshData(ctx); }
  void RefreshPlan(const Context& ctx) { agent_.refreshPlan(ctx); }
  void FixSavedVars(const Install& install) { agent_.fixSavedVars(install); }
  std::vector<Install> Installs() const { return agent_.installs(); }
  void Save() { agent_.save(); }
  void Unpaired(const Error& err) { agent_.unpaired(err); }
  void Update(const std::function<void(Status&)>& change) { agent_.update(change); }
  void MarkPlanDue() { agent_.markPlanDue(); }
  // Pairing waits under way (each a task that waits on the clock between polls).
  int TokenWaits() const { return agent_.tokenWaits_; }

 private:
  Agent& agent_;
};

}  // namespace bv
