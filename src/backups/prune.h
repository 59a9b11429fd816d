// Which backups to delete: a pure function of the backups, the time and the
// policy, so that it is tested as a table.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/local_time.h"

namespace bv {

struct PrunePolicy {
  size_t KeepNewest = 10;  // per account
  int KeepDays = 14;       // the newest of each of this many local calendar days, today included
  uint64_t CapBytes = uint64_t{200} << 20;  // all accounts together
};

struct PruneItem {
  std::string Account;  // anything that tells accounts apart
  std::chrono::system_clock::time_point Time;
  std::string Name;  // orders backups of the same time
  uint64_t Size = 0;
};

using ToLocalFn = std::function<LocalTime(std::chrono::system_clock::time_point)>;

// The indexes (ascending) of the items to delete. Per account the policy
// keeps the newest, the KeepNewest newest and the newest of each of the last KeepDays
// local days (a backup dated after today counts as today's); then, while the
// kept backups of all accounts together exceed CapBytes, the oldest of them
// goes first, across accounts, but an account's newest backup never goes
// (so the cap may stay exceeded by the accounts' newest backups alone).
// Everything else goes. Newer is a later Time, then a greater Name.
std::vector<size_t> PruneBackups(const std::vector<PruneItem>& items,
                                 std::chrono::system_clock::time_point now,
                                 const ToLocalFn& toLocal, const PrunePolicy& policy);

}  // namespace bv
