/*
 * Chooses the backups to delete in two passes, without touching the disk. The first marks in keep
 * what each account's own rules hold on to; the second takes marks away, oldest first across
 * accounts, until the kept sizes fit the cap. Both work on indexes into items, and those left
 * unmarked are returned.
 */
#include "backups/prune.h"

#include <algorithm>
#include <map>
#include <set>

namespace bv {
namespace {

// A serial number of the local calendar day: consecutive days differ by one.
int64_t daySerial(const LocalTime& t) {
  using namespace std::chrono;
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)},
                           day{static_cast<unsigned>(t.day)}};
  return sys_days{ymd}.time_since_epoch().count();
}

}  // namespace

std::vector<size_t> PruneBackups(const std::vector<PruneItem>& items,
                                 std::chrono::system_clock::time_point now,
                                 const ToLocalFn& toLocal, const PrunePolicy& policy) {
  auto newer = [&items](size_t a, size_t b) {
    if (items[a].Time != items[b].Time) return items[a].Time > items[b].Time;
    return items[a].Name > items[b].Name;
  };
  std::map<std::string, std::vector<size_t>> byAccount;
  for (size_t i = 0; i < items.size(); ++i) byAccount[items[i].Account].push_back(i);

  const int64_t today = daySerial(toLocal(now));
  std::vector<bool> keep(items.size(), false);
  std::set<size_t> newestOfAccount;
  for (auto& [account, list] : byAccount) {
    std::sort(list.begin(), list.end(), newer);
    // A list is made only by adding an index to it, so it has a front.
    newestOfAccount.insert(list.front());
    std::set<int64_t> daysSeen;
    for (size_t rank = 0; rank < list.size(); ++rank) {
      const size_t i = list[rank];
      if (rank < policy.KeepNewest || rank == 0) keep[i] = true;
      const int64_t day = std::min(daySerial(toLocal(items[i].Time)), today);
      // Newest first: the first one seen of a day is that day's newest.
      if (today - day < policy.KeepDays && daysSeen.insert(day).second) keep[i] = true;
    }
  }

  uint64_t total = 0;
  std::vector<size_t> kept;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!keep[i]) continue;
    total += items[i].Size;
    kept.push_back(i);
  }
  std::sort(kept.begin(), kept.end(), [&](size_t a, size_t b) { return newer(b, a); });
  for (size_t i : kept) {
    if (total <= policy.CapBytes) break;
    // Its size stays in total, so the loop goes on to newer backups of other accounts.
    if (newestOfAccount.contains(i)) continue;
    keep[i] = false;
    total -= items[i].Size;
  }

  std::vector<size_t> gone;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!keep[i]) gone.push_back(i);
  }
  return gone;
}

}  // namespace bv
